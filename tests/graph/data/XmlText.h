#pragma once

#include "host/IXmlElement.h"
#include "host/XmlDocument.h"

#include <QString>
#include <memory>

// The text of an element as the host writes it into a document, without the declaration.
inline QString xmlText(const std::shared_ptr<orvex::IXmlElement>& element) {
    auto document = orvex::XmlDocument::create();
    document->setDocumentElement(element);
    QString text = document->xml();
    return text.mid(text.indexOf(QLatin1Char('\n')) + 1);
}

// The top element of a document text.
inline std::shared_ptr<orvex::IXmlElement> parseElement(const QString& text) {
    return orvex::XmlDocument::parse(text)->documentElement();
}
