#pragma once

#include "host/IHostObject.h"

#include <QString>
#include <memory>

namespace orvex {

class ILimitData;

// The host's limit editor control ("OrvexView.XLimitView"), as the limit data drives it: the
// measurements of the test type are registered one by one, then the control shows and edits the
// standards of the limit data it was initialised with. Every edit is reported through the page's
// callback as "Change" with the changed limit (ILimit) as element 0 of the event data.
class ILimitView : public virtual IHostObject {
public:
    // format: "<op>Y;X+Y;X+(X*Y%)</op>" offers those expressions, "<datatype>4</datatype>" marks
    // a time in seconds, empty offers the value itself only.
    virtual void AddMeasurement(const QString& key, const QString& caption, const QString& unit,
                                const QString& format) = 0;
    // Shows the standards of the limit data anew.
    virtual void ReloadLimits(const std::shared_ptr<ILimitData>& limitData) = 0;
};

} // namespace orvex
