#pragma once

#include "host/IHostObject.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace orvex {

// The host's callback object of a page: the page sends its events ("Change") through it, and
// the host raises events to the page ("StandardSelectionChange") through ReceivedEvent.
class ICallBack : public QObject, public virtual IHostObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void SendEvent(const QString& eventName, const QVariantList& eventData) = 0;

signals:
    void ReceivedEvent(const QString& sEventName, const QVariantList& vEventData);
};

} // namespace orvex
