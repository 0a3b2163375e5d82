#pragma once

// Elements of stored documents, for the tests that load what a test element saved.
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "host/XmlDocument.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace orvex::test {

// The top element of a document text; the document is kept for the rest of the program, so the
// element may go on being read wherever a test hands it.
inline std::shared_ptr<orvex::IXmlElement> storedElement(const QString& xml) {
    static std::vector<std::shared_ptr<orvex::XmlDocument>> keep;
    keep.push_back(orvex::XmlDocument::parse(xml));
    return keep.back()->documentElement();
}

// The tag names of the element's children, in order.
inline QStringList childTags(const std::shared_ptr<orvex::IXmlElement>& element) {
    QStringList tags;
    const auto children = element->ChildNodes();
    for (int i = 0; i < children->Count(); ++i)
        tags << children->Item(i)->TagName();
    return tags;
}

} // namespace orvex::test
