/*
 * Turns the scales of a graph's two axes into XML and reads them back. SaveXML builds a container
 * and fills it through axisElement; LoadXML hands each child to LoadAxis, which writes straight
 * into the fields of the chosen axis through references. An axis without a child keeps its fields,
 * so a caller that wants a fresh state must start from a new object, as CGraphSettings::Load does.
 */
#include "graph/data/CGraphScale.h"

#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/RuntimeError.h"

namespace rt = orvex::rt;

namespace {

std::shared_ptr<orvex::IXmlElement> axisElement(orvex::IXmlDocument& document, const QString& axis,
                                                bool autoScale, float min, float max) {
    std::shared_ptr<orvex::IXmlElement> element = document.CreateElement(QStringLiteral("Scale"));
    if (!element) return nullptr;
    element->SetAttribute(QStringLiteral("Axis"), axis);
    // Written only when on: LoadAxis takes anything but "True" as off, so leaving the attribute
    // out is how a fixed scale is stored.
    if (autoScale) element->SetAttribute(QStringLiteral("Auto"), QStringLiteral("True"));
    element->SetAttribute(QStringLiteral("Min"), rt::invariantNumber(min));
    element->SetAttribute(QStringLiteral("Max"), rt::invariantNumber(max));
    return element;
}

} // namespace

std::shared_ptr<orvex::IXmlElement>
CGraphScale::SaveXML(const std::shared_ptr<orvex::IXmlDocument>& ixdOwner) const {
    if (!ixdOwner) orvex::raise(orvex::err::ObjectRequired);
    std::shared_ptr<orvex::IXmlElement> container = ixdOwner->CreateElement(QStringLiteral("Scale"));
    if (!container) orvex::raise(orvex::err::ObjectRequired);
    // An axis whose element cannot be created is left out, whereas a missing container raises.
    if (auto x = axisElement(*ixdOwner, QStringLiteral("X"), AutoScaleX, Xmin, Xmax))
        container->AppendChild(x);
    if (auto y = axisElement(*ixdOwner, QStringLiteral("Y"), AutoScaleY, Ymin, Ymax))
        container->AppendChild(y);
    return container;
}

void CGraphScale::LoadXML(const std::shared_ptr<orvex::IXmlElement>& ixeIn) {
    if (!ixeIn) orvex::raise(orvex::err::ObjectRequired);
    const std::shared_ptr<orvex::IXmlNodeList> children = ixeIn->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        const std::shared_ptr<orvex::IXmlElement> child = children->Item(i);
        if (child->GetAttribute(QStringLiteral("Axis")) == QLatin1String("X"))
            LoadAxis(*child, AutoScaleX, Xmin, Xmax);
        else
            LoadAxis(*child, AutoScaleY, Ymin, Ymax);
    }
}

void CGraphScale::LoadAxis(const orvex::IXmlElement& axis, bool& autoScale, float& min, float& max) {
    autoScale = axis.GetAttribute(QStringLiteral("Auto")) == QLatin1String("True");
    const QString minText = axis.GetAttribute(QStringLiteral("Min"));
    // An empty text keeps the bound as it was. The auto flag has no such rule and is set anew from
    // each child read.
    if (!minText.isEmpty()) min = rt::toSingle(rt::leadingNumber(minText));
    const QString maxText = axis.GetAttribute(QStringLiteral("Max"));
    if (!maxText.isEmpty()) max = rt::toSingle(rt::leadingNumber(maxText));
}
