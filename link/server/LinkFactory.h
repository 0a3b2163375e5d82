#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>

namespace linkserver {

// What the platform's object activation does for an out-of-process server (/Factory): creates
// the GGlobals instance a client counts by, new port objects and records, and takes back the
// client's references to them.
class LinkFactory : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brenk.OrvexQueloLink.Factory")

public:
    explicit LinkFactory(QObject* parent = nullptr);

public slots:
    uint CreateGGlobals();
    void ReleaseGGlobals(uint id);
    QDBusObjectPath CreateCQuelo4Channel();
    QDBusObjectPath CreateCChannelInfo();
    void Release(const QDBusObjectPath& object);
    // The scale of the server's clock (ORVEX_TIME_SCALE as the bus handed it on when it started
    // the server, which a lab session sets for its simulated analyzers too): a client at another
    // scale would judge the analyzers' times wrongly, and refuses its run.
    double TimeScale();

private:
    QString caller() const;
};

} // namespace linkserver
