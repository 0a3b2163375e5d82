#pragma once

#include "host/ICallBack.h"

namespace orvex {

// The host's callback object of one page. The page's SendEvent reaches the host as EventSent;
// the host raises an event to the page with raiseEvent. Every event that passes through the
// object, either way, is raised as ReceivedEvent to whoever listens to it: the page, and the
// plug-in's dialog wrapper, which hands the page's "Change" on to the page's owner.
class CallBack : public ICallBack {
    Q_OBJECT
public:
    using ICallBack::ICallBack;

    void SendEvent(const QString& eventName, const QVariantList& eventData) override {
        ++m_sent;
        emit EventSent(eventName, eventData);
        emit ReceivedEvent(eventName, eventData);
    }
    void raiseEvent(const QString& eventName, const QVariantList& eventData) { emit ReceivedEvent(eventName, eventData); }
    int sentCount() const { return m_sent; }

signals:
    void EventSent(const QString& eventName, const QVariantList& eventData);

private:
    int m_sent = 0;
};

} // namespace orvex
