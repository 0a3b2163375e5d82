#pragma once

#include "host/IHostObject.h"

#include <QString>

namespace orvex {

// The report writer's current font: the text measurements and text boxes that follow use it.
class IReportFont : public virtual IHostObject {
public:
    virtual QString Name() const = 0;
    virtual void SetName(const QString& name) = 0;
    // Points.
    virtual float Size() const = 0;
    virtual void SetSize(float points) = 0;
    virtual bool Bold() const = 0;
    virtual void SetBold(bool bold) = 0;
    virtual bool Italic() const = 0;
    virtual void SetItalic(bool italic) = 0;
};

} // namespace orvex
