#pragma once

#include "graph/data/GraphTypes.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace orvex {
class IXmlDocument;
class IXmlElement;
} // namespace orvex

// The stretch of a run over which the trumpet curve is evaluated: minutes Min to Max (both
// whole minutes included), or sample numbers Min to Max counted from 1 for etu_dT. Max not
// above Min means no range: every sample counts.
//
// StartDT, EndDT and IsApplicable describe one and the same set of samples, so that feeding a
// live run, refeeding stored samples and printing agree on where the range ends.
class CTrumpetCurveRange {
public:
    ETCTimeUnit Unit() const { return m_unit; }
    int32_t Min() const { return m_min; }
    int32_t Max() const { return m_max; }
    bool HasRange() const { return m_max > m_min; }
    // The first sample index the curve takes whatever Min and Max say: the start of the phase its
    // waveform is judged in (0, the whole run, unless the waveform's rate changed part way). It
    // is the waveform's, not the user's: RangeString, Parse and the "Range" element leave it out.
    int32_t FirstIndex() const { return m_first; }
    void setFirstIndex(int32_t index) { m_first = index > 0 ? index : 0; }

    // Index of the first and of the last sample of the range, for a sample interval in seconds,
    // never before FirstIndex. Without a range both give the same index (the start). An interval
    // below 1 raises.
    int32_t StartDT(int64_t dT) const;
    int32_t EndDT(int64_t dT) const;
    QString RangeString() const;
    bool IsApplicable(int64_t k, int64_t dT) const;

    // Sets the range from two spans joined by "-"; the range is unchanged unless the result
    // is epsSuccess.
    EParseStatus Parse(ETCTimeUnit unit, const QString& text);

    // The element "Range": "Min" and "Max" when above 0, "Unit" always. Errors reach the caller.
    void LoadXML(const std::shared_ptr<orvex::IXmlElement>& ixeIn);
    std::shared_ptr<orvex::IXmlElement> SaveXML(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) const;

private:
    int32_t m_min = 0;
    int32_t m_max = 0;
    ETCTimeUnit m_unit = etu_HHMM;
    int32_t m_first = 0;
};
