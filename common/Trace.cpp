#include "common/Trace.h"

#include "platform/trace/TraceTransport.h"

namespace mTrace {

namespace {
// One copy of this state per deliverable: the common library is built with hidden symbols, so
// each shared library that builds it in keeps its own search result.
bool mblnSearched = false;
bool mlTraceHwnd = false;  // a viewer was found

QString textOf(const orvex::Variant& v) {
    try {
        return v.toString();
    } catch (...) {
        return QString();  // an object or array has no text of its own
    }
}
} // namespace

bool DoTrace() {
    if (!mblnSearched) {
        mlTraceHwnd = orvex::TraceTransport::viewerPresent();
        mblnSearched = true;
    }
    return mlTraceHwnd;
}

void Trace(std::initializer_list<orvex::Variant> values) {
    if (!DoTrace())
        return;
    QString line;
    for (const auto& v : values) {
        line += textOf(v);
        line += QLatin1Char('\t');
    }
    orvex::TraceTransport::send(orvex::TraceTransport::toAnsi(line), 5000);
}

void resetForTest() {
    mblnSearched = false;
    mlTraceHwnd = false;
}

} // namespace mTrace
