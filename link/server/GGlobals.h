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
    // The client's run `lRun` takes an analyzer channel (ChannelClaimTable): empty when it holds
    // it now, else who holds it (`sWho` of the run that took it).
    QString ClaimChannel(int lComPort, int lKey, uint lRun, const QString& sWho);
    void ReleaseChannel(int lComPort, int lKey, uint lRun);
    // Who holds the channel when another run does; empty when it is free or the run's own.
    QString ChannelHolder(int lComPort, int lKey, uint lRun);

private:
    QString caller() const;
};

} // namespace linkserver
