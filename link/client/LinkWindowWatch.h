#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <cstdint>
#include <map>

namespace OrvexQueloLink {

// This process's side of the server's watchdog: the windows it registered with the link server
// are watched here, and when one closes (hidden or destroyed) the server is told, so that it
// drops the registration and closes the ports this process opened for it.
class LinkWindowWatch : public QObject {
    Q_OBJECT
public:
    static LinkWindowWatch& instance();

    // The top-level window of this process whose id is lHwnd, or none.
    static QWindow* findWindow(int32_t lHwnd);

    void watch(const QString& server, int32_t lHwnd);
    void forget(int32_t lHwnd);
    bool watching(int32_t lHwnd) const { return m_watched.count(lHwnd) != 0; }

private:
    LinkWindowWatch() = default;
    void report(int32_t lHwnd);
    struct Watched {
        QString server;
        QPointer<QWindow> window;
    };
    std::map<int32_t, Watched> m_watched;
};

} // namespace OrvexQueloLink
