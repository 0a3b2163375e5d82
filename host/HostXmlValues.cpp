#include "host/HostXmlValues.h"

#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"

namespace orvex {

namespace {
const QString kValuesModule = QStringLiteral("Orvex");
const QString kValuesSource = QStringLiteral("HostXmlValues");

// Whole numbers only: the status and the value type are small whole numbers the host wrote.
long wholeNumber(const QString& text) {
    bool ok = false;
    const long n = text.trimmed().toLong(&ok);
    return ok ? n : 0;
}
} // namespace

std::shared_ptr<IXmlElement> HostXmlValues::WriteStatus(const std::shared_ptr<IXmlDocument>& document, long status,
                                                        const QString& remark) {
    if (!document)
        return nullptr;
    auto element = document->CreateElement(QStringLiteral("Status"));
    if (!element)
        return nullptr;
    element->SetAttribute(QStringLiteral("Value"), QString::number(status));
    element->SetText(remark);
    return element;
}

void HostXmlValues::ReadStatus(const std::shared_ptr<IXmlElement>& element, long& status, QString& remark) {
    if (!element || element->TagName() != QStringLiteral("Status"))
        HostErrorService::RaiseError(kValuesModule, hosterr::BadStatusTag, kValuesSource, 0,
                                     {element ? element->TagName() : QString()});
    status = wholeNumber(element->GetAttribute(QStringLiteral("Value")));
    remark = element->Text();
}

std::shared_ptr<IXmlElement> HostXmlValues::WriteValue(const std::shared_ptr<IXmlDocument>& document,
                                                       const QString& valueText, long valueType) {
    if (!document)
        return nullptr;
    auto element = document->CreateElement(QStringLiteral("Value"));
    if (!element)
        return nullptr;
    element->SetAttribute(QStringLiteral("Type"), QString::number(valueType));
    element->SetText(valueText);
    return element;
}

void HostXmlValues::ReadValue(const std::shared_ptr<IXmlElement>& element, Variant& value, long& valueType) {
    if (!element || element->TagName() != QStringLiteral("Value"))
        HostErrorService::RaiseError(kValuesModule, hosterr::XmlBadElement, kValuesSource, 0,
                                     {element ? element->TagName() : QString()});
    valueType = wholeNumber(element->GetAttribute(QStringLiteral("Type")));
    value = Variant(element->Text());
}

} // namespace orvex
