/*
 * Saves and restores the user's graph choices as one "GraphSettings" element: two axis scales,
 * each written by CGraphScale and renamed here, and a "Legend" with the trace flags. Load finds
 * the parts by tag, so their order does not matter and unknown tags are skipped. Kept is not
 * stored; Load sets it, since settings read from a document belong to it.
 */
#include "graph/data/CGraphSettings.h"

#include "graph/data/GraphTypes.h"
#include "host/HostError.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "platform/automation/RuntimeError.h"

namespace {

// The graph settings raise their two errors themselves, with the library's title as source.
[[noreturn]] void raiseSettingsError(long code) {
    throw orvex::HostError(static_cast<uint32_t>(code), QString(),
                           QStringLiteral("Orvex Quelo-4 Plus Plug-In Graph Control"), 0,
                           {QStringLiteral("CGraphSettings")});
}

} // namespace

std::shared_ptr<orvex::IXmlElement>
CGraphSettings::Save(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) const {
    std::shared_ptr<orvex::IXmlElement> element =
        ixdOwner ? ixdOwner->CreateElement(QStringLiteral("GraphSettings")) : nullptr;
    if (!element) raiseSettingsError(GraphErrors::WaveformNotCreated);
    if (std::shared_ptr<orvex::IXmlElement> flow = m_flowScale.SaveXML(ixdOwner)) {
        // Both scales arrive with the tag "Scale"; Load can tell them apart only by the names
        // given here.
        flow->SetTagName(QStringLiteral("FlowGraph"));
        element->AppendChild(flow);
    }
    if (std::shared_ptr<orvex::IXmlElement> trumpet = m_trumpetScale.SaveXML(ixdOwner)) {
        trumpet->SetTagName(QStringLiteral("TrumpetCurve"));
        element->AppendChild(trumpet);
    }
    // Appended even when no flag is set. With all three traces off it has no attributes, and Load
    // then switches them all off; without the element Load would leave them all on.
    std::shared_ptr<orvex::IXmlElement> legend = ixdOwner->CreateElement(QStringLiteral("Legend"));
    if (!legend) orvex::raise(orvex::err::ObjectRequired);
    if (ShowRate) legend->SetAttribute(QStringLiteral("Rate"), QStringLiteral("True"));
    if (ShowLimits) legend->SetAttribute(QStringLiteral("Limits"), QStringLiteral("True"));
    if (ShowError) legend->SetAttribute(QStringLiteral("Error"), QStringLiteral("True"));
    element->AppendChild(legend);
    return element;
}

void CGraphSettings::Load(const std::shared_ptr<orvex::IXmlElement>& ixeIn) {
    // The reset comes before the tag check, so a null or wrongly tagged element raises with the
    // defaults already in place and the former settings gone.
    ShowRate = true;
    ShowLimits = true;
    ShowError = true;
    Kept = true;
    m_flowScale = CGraphScale();
    m_trumpetScale = CGraphScale();
    if (!ixeIn || ixeIn->TagName() != QLatin1String("GraphSettings"))
        raiseSettingsError(GraphErrors::WaveformWrongTag);
    const std::shared_ptr<orvex::IXmlNodeList> children = ixeIn->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        const std::shared_ptr<orvex::IXmlElement> child = children->Item(i);
        const QString tag = child->TagName();
        if (tag == QLatin1String("FlowGraph")) {
            m_flowScale.LoadXML(child);
        } else if (tag == QLatin1String("TrumpetCurve")) {
            m_trumpetScale.LoadXML(child);
        } else if (tag == QLatin1String("Legend")) {
            // Once a "Legend" is present, a flag it does not carry as "True" is off, although the
            // default is on.
            ShowRate = child->GetAttribute(QStringLiteral("Rate")) == QLatin1String("True");
            ShowLimits = child->GetAttribute(QStringLiteral("Limits")) == QLatin1String("True");
            ShowError = child->GetAttribute(QStringLiteral("Error")) == QLatin1String("True");
        }
    }
}
