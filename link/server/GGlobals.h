#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>

namespace linkserver {

// The global object as clients reach it on the bus (/GGlobals). Every client works on the same
// process-wide state (MModuleMain); the client's instances are counted through the factory.
class GGlobals : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brenk.OrvexQueloLink.GGlobals")
    Q_PROPERTY(int ArrayCount READ ArrayCount WRITE setArrayCount)

public:
    explicit GGlobals(QObject* parent = nullptr);

    int ArrayCount() const;
    void setArrayCount(int n);

public slots:
    QDBusObjectPath QueloChannel(int lIndex);
    QList<QDBusObjectPath> QueloArray();
    void RegisterInstances(int lPID, int lHwnd, const QString& sPorts);
    void UnRegisterInstance(int lPID, int lHwnd);
    // From the client's platform layer: the window it registered has closed.
    void WindowClosed(int lHwnd);

private:
    QString caller() const;
};

} // namespace linkserver
