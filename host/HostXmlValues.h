#pragma once

#include "platform/automation/Variant.h"

#include <QString>
#include <memory>

namespace orvex {

class IXmlDocument;
class IXmlElement;

// The host's writers and readers of the value and status children that results and measurements
// store. Their form: <Status Value="2">remark</Status> and <Value Type="5">text</Value>.
class HostXmlValues {
public:
    // A new "Status" element of the document, or none when the document gives none.
    static std::shared_ptr<IXmlElement> WriteStatus(const std::shared_ptr<IXmlDocument>& document, long status,
                                                    const QString& remark);
    // Reads a "Status" element; another tag raises the host error BadStatusTag and changes
    // nothing. A status that is not a whole number reads as 0.
    static void ReadStatus(const std::shared_ptr<IXmlElement>& element, long& status, QString& remark);

    // A new "Value" element holding the value text and its value type.
    static std::shared_ptr<IXmlElement> WriteValue(const std::shared_ptr<IXmlDocument>& document,
                                                   const QString& valueText, long valueType);
    // Reads a "Value" element back: the value as the text that was written, and its type.
    // Another tag raises the host error XmlBadElement and changes nothing.
    static void ReadValue(const std::shared_ptr<IXmlElement>& element, Variant& value, long& valueType);
};

} // namespace orvex
