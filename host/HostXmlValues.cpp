/*
 * Writes and reads small XML elements that carry a whole number in one attribute and a text as
 * their content. Both writers go through numberedText and both readers through numberOf; the
 * public methods supply the tag, the attribute and, for reading, the error code. A new element is
 * only returned, not placed in the document's tree here.
 */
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
    // " 2 " gives 2; "2.5", an empty text and a number too large for long give 0.
    bool ok = false;
    const long n = text.trimmed().toLong(&ok);
    return ok ? n : 0;
}

// The element <tag attribute="number">text</tag> of the document; none without a document.
std::shared_ptr<IXmlElement> numberedText(const std::shared_ptr<IXmlDocument>& document, const QString& tag,
                                          const QString& attribute, long number, const QString& text) {
    if (!document)
        return nullptr;
    auto element = document->CreateElement(tag);
    if (!element)
        return nullptr;
    element->SetAttribute(attribute, QString::number(number));
    element->SetText(text);
    return element;
}

// The number of an element written so; an element of another tag (or none) raises `wrongTag`.
long numberOf(const std::shared_ptr<IXmlElement>& element, const QString& tag, const QString& attribute,
              uint32_t wrongTag) {
    // RaiseError does not return, so the callers may use the element without a null check
    // afterwards. The error's parameter is the tag found, or an empty text when there was no
    // element.
    if (!element || element->TagName() != tag)
        HostErrorService::RaiseError(kValuesModule, wrongTag, kValuesSource, 0, {element ? element->TagName() : QString()});
    return wholeNumber(element->GetAttribute(attribute));
}
} // namespace

std::shared_ptr<IXmlElement> HostXmlValues::WriteStatus(const std::shared_ptr<IXmlDocument>& document, long status,
                                                        const QString& remark) {
    return numberedText(document, QStringLiteral("Status"), QStringLiteral("Value"), status, remark);
}

void HostXmlValues::ReadStatus(const std::shared_ptr<IXmlElement>& element, long& status, QString& remark) {
    // This must come before the remark is read: it throws for a missing element, which the next
    // line would dereference.
    status = numberOf(element, QStringLiteral("Status"), QStringLiteral("Value"), hosterr::BadStatusTag);
    remark = element->Text();
}

std::shared_ptr<IXmlElement> HostXmlValues::WriteValue(const std::shared_ptr<IXmlDocument>& document,
                                                       const QString& valueText, long valueType) {
    return numberedText(document, QStringLiteral("Value"), QStringLiteral("Type"), valueType, valueText);
}

void HostXmlValues::ReadValue(const std::shared_ptr<IXmlElement>& element, Variant& value, long& valueType) {
    valueType = numberOf(element, QStringLiteral("Value"), QStringLiteral("Type"), hosterr::XmlBadElement);
    // The type is not applied to the value: for Type 5 and the text "3.5", value holds the string
    // "3.5" and any conversion is left to the caller.
    value = Variant(element->Text());
}

} // namespace orvex
