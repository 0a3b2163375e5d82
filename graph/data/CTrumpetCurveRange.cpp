/*
 * Holds the part of a run that the trumpet curve is judged on and converts its ends from minutes
 * or sample numbers into sample indices. StartDT and EndDT do the conversion, and IsApplicable
 * builds on both, so a change to one rounding rule must keep the three in step. Parse and LoadXML
 * set the ends, RangeString and SaveXML give them out; none of these four touches m_first.
 */
#include "graph/data/CTrumpetCurveRange.h"

#include "graph/data/CTrumpetCurveSetting.h"
#include "graph/data/MUtils.h"
#include "host/HostErrorService.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

#include <algorithm>
#include <limits>

namespace rt = orvex::rt;

namespace {

int32_t clampToLong(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Rounds up for b above 0. 7 / 2 becomes 8 / 2 = 4; for -7 / 2 integer division already cuts
// towards zero, which gives -3.
int64_t ceilDiv(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

} // namespace

int32_t CTrumpetCurveRange::StartDT(int64_t dT) const {
    if (dT < 1) orvex::raise(orvex::err::DivisionByZero);
    // Sample numbers count from 1 and indices from 0, so Min 5 is index 4.
    if (m_unit == etu_dT) return std::max(m_first, m_min > 0 ? m_min - 1 : 0);
    // The first sample whose elapsed whole minutes reach Min.
    return std::max(m_first, clampToLong(std::max<int64_t>(0, ceilDiv(int64_t(m_min) * 60, dT))));
}

int32_t CTrumpetCurveRange::EndDT(int64_t dT) const {
    if (!HasRange()) return StartDT(dT);
    if (m_unit == etu_dT) return m_max > 0 ? m_max - 1 : 0;
    // The last sample still inside minute Max: the whole of the last minute belongs to the range.
    return clampToLong(std::max<int64_t>(0, ceilDiv((int64_t(m_max) + 1) * 60, dT) - 1));
}

bool CTrumpetCurveRange::IsApplicable(int64_t k, int64_t dT) const {
    if (k < m_first) return false;
    if (!HasRange()) return true;
    try {
        return k >= StartDT(dT) && k <= EndDT(dT);
    } catch (...) {
        // StartDT raises for an interval below 1; the sample then counts, as it does without a
        // range.
        return true;
    }
}

QString CTrumpetCurveRange::RangeString() const {
    try {
        // The empty text stands for no range, and Parse turns it back into 0 and 0.
        if (m_min == 0 && m_max == 0) return QString();
        if (m_unit == etu_HHMM)
            return MUtils::SecondsToTime(int64_t(m_min) * 60).left(5) + " - " +
                   MUtils::SecondsToTime(int64_t(m_max) * 60).left(5);
        return rt::longText(m_min) + " - " + rt::longText(m_max);
    } catch (...) {
        return QString();
    }
}

EParseStatus CTrumpetCurveRange::Parse(ETCTimeUnit unit, const QString& text) {
    if (text.isEmpty()) {
        m_min = 0;
        m_max = 0;
        m_unit = unit;
        return epsSuccess;
    }
    const QStringList parts = rt::split(text, QStringLiteral("-"));
    // A single value or a text with two dashes, such as "1-2-3", is refused here, before either
    // end is looked at.
    if (parts.size() != 2) return epsIllegalRange;
    try {
        int32_t ends[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            QString part = parts[i];
            part.remove(QLatin1Char(' '));
            using Use = CTrumpetCurveSetting::SpanUse;
            // As a range end "00:00" is accepted, so a range may begin at the start of the run; as
            // a window length it would be refused.
            const EParseStatus status = CTrumpetCurveSetting::checkSpans(unit, part, Use::RangeEnd);
            if (status != epsSuccess) return status;
            const std::vector<int32_t> values = CTrumpetCurveSetting::expandSpans(unit, part, Use::RangeEnd);
            if (values.empty()) return epsSyntaxError;
            ends[i] = values.front();
        }
        // Equal ends are refused as well, because HasRange would take them as no range at all.
        if (!(ends[0] < ends[1])) return epsIllegalRange;
        // The fields are written only after both ends have passed, which keeps the old range on
        // each earlier return.
        m_min = ends[0];
        m_max = ends[1];
        m_unit = unit;
        return epsSuccess;
    } catch (...) {
        // An unexpected failure leaves the range as it was and says so.
        return epsSyntaxError;
    }
}

void CTrumpetCurveRange::LoadXML(const std::shared_ptr<orvex::IXmlElement>& ixeIn) {
    if (!ixeIn) orvex::raise(orvex::err::ObjectRequired);
    if (ixeIn->TagName() != QLatin1String("Range"))
        orvex::HostErrorService::RaiseError(QStringLiteral("Quelo4"), GraphErrors::WaveformWrongTag,
                                            QStringLiteral("CTrumpetCurveRange"), 4);
    // Cleared first, so that a conversion that raises does not leave old ends mixed with new ones.
    m_min = 0;
    m_max = 0;
    m_unit = etu_HHMM;
    m_min = rt::toLong(rt::leadingNumber(ixeIn->GetAttribute(QStringLiteral("Min"))));
    m_max = rt::toLong(rt::leadingNumber(ixeIn->GetAttribute(QStringLiteral("Max"))));
    m_unit =
        static_cast<ETCTimeUnit>(rt::toLong(rt::leadingNumber(ixeIn->GetAttribute(QStringLiteral("Unit")))));
}

std::shared_ptr<orvex::IXmlElement>
CTrumpetCurveRange::SaveXML(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) const {
    std::shared_ptr<orvex::IXmlElement> element =
        ixdOwner ? ixdOwner->CreateElement(QStringLiteral("Range")) : nullptr;
    // A missing document and a failed creation end in the same error.
    if (!element)
        orvex::HostErrorService::RaiseError(QStringLiteral("Quelo4"), GraphErrors::WaveformNotCreated,
                                            QStringLiteral("CTrumpetCurveRange"), 4);
    if (m_min > 0) element->SetAttribute(QStringLiteral("Min"), rt::invariantNumber(m_min));
    if (m_max > 0) element->SetAttribute(QStringLiteral("Max"), rt::invariantNumber(m_max));
    element->SetAttribute(QStringLiteral("Unit"), rt::invariantNumber(m_unit));
    return element;
}
