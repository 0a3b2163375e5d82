#pragma once

#include "graph/data/CGraphScale.h"

#include <memory>

// What the user last chose for the axes of a waveform's two graphs and which legend traces
// are shown. Whoever holds it reads a scale through FlowScale or TrumpetScale each time and
// may change its fields in place.
class CGraphSettings {
public:
    bool ShowRate = true;   // set-rate line and its legend key (flow graph)
    bool ShowLimits = true; // limit band (flow graph)
    bool ShowError = true;  // overall percentage error line (trumpet curve)
    // The settings are the user's (an axis or a legend key changed on a graph) or a document's:
    // they are saved with their waveform. Those made for a graph only looked at, or for a
    // printout, are not: a result opened and looked at is unchanged.
    bool Kept = false;

    CGraphScale& FlowScale() { return m_flowScale; }
    const CGraphScale& FlowScale() const { return m_flowScale; }
    CGraphScale& TrumpetScale() { return m_trumpetScale; }
    const CGraphScale& TrumpetScale() const { return m_trumpetScale; }

    // The element "GraphSettings", not yet placed; the caller appends it.
    std::shared_ptr<orvex::IXmlElement> Save(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) const;
    // Starts from the defaults, then reads a "GraphSettings" element.
    void Load(const std::shared_ptr<orvex::IXmlElement>& ixeIn);

private:
    CGraphScale m_flowScale;
    CGraphScale m_trumpetScale;
};
