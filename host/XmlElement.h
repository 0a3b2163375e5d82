/*
 * Gives access to one pugixml node as an element object whose reads and changes go straight to
 * that node. ChildNodes and FindChild make new objects on each call, so several objects may stand
 * for one node. AppendChild moves a node within its document but copies one from another document.
 */
#pragma once

#include "host/IXmlElement.h"

#include <memory>
#include <pugixml.hpp>

namespace orvex {

class XmlDocument;

// An element of an XmlDocument. It keeps its document alive.
class XmlElement : public IXmlElement {
public:
    XmlElement(std::shared_ptr<XmlDocument> document, pugi::xml_node node);

    QString TagName() const override;
    void SetTagName(const QString& tag) override;
    QString GetAttribute(const QString& name) const override;
    void SetAttribute(const QString& name, const QString& value) override;
    std::shared_ptr<IXmlNodeList> ChildNodes() const override;
    void AppendChild(const std::shared_ptr<IXmlElement>& child) override;
    bool HasChildNodes() const override;
    void AppendChildLater(ElementMaker make) override;
    QString Text() const override;
    void SetText(const QString& text) override;
    void AddTextChild(const QString& tag, const QString& text) override;
    void AddTextChildUtf8(const QString& tag, QByteArrayView text) override;
    // start counts child elements of whatever tag, not matches: with children a, b, a, a start of
    // 1 finds the second a.
    std::shared_ptr<IXmlElement> FindChild(const QString& tag, int start = 0) const override;
    std::shared_ptr<IXmlDocument> OwnerDocument() const override;

    pugi::xml_node node() const { return m_node; }
    const std::shared_ptr<XmlDocument>& document() const { return m_document; }

    // True when the text is a valid XML element or attribute name.
    static bool isValidName(const QString& name);

private:
    // AppendChild replaces this together with m_node when it copies the element into another
    // document.
    std::shared_ptr<XmlDocument> m_document;
    pugi::xml_node m_node;
};

} // namespace orvex
