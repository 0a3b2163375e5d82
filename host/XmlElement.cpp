#include "host/XmlElement.h"

#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/XmlDocument.h"
#include "host/XmlNodeList.h"

#include <algorithm>
#include <vector>

namespace orvex {

namespace {
const QString kElementModule = QStringLiteral("Orvex");
const QString kSource = QStringLiteral("XmlElement");

std::string utf8Of(const QString& text) { return text.toStdString(); }

bool isText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// Text of the element and of every element below it, in document order. The walk is a loop,
// not a recursion: an element built by a program may be nested any depth.
void collectText(const pugi::xml_node& top, std::string& out) {
    pugi::xml_node node = top.first_child();
    while (node) {
        if (isText(node))
            out += node.value();
        else if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling() && node != top)
            node = node.parent();
        if (node == top) break;
        node = node.next_sibling();
    }
}

[[noreturn]] void badElement(const QString& what) {
    HostErrorService::RaiseError(kElementModule, hosterr::XmlBadElement, kSource, 0, {what});
}
} // namespace

XmlElement::XmlElement(std::shared_ptr<XmlDocument> document, pugi::xml_node node)
    : m_document(std::move(document)), m_node(node) {}

bool XmlElement::isValidName(const QString& name) {
    if (name.isEmpty())
        return false;
    auto startChar = [](QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':'); };
    if (!startChar(name.front()))
        return false;
    for (QChar c : name)
        if (!(startChar(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    return true;
}

QString XmlElement::TagName() const { return QString::fromUtf8(m_node.name()); }

void XmlElement::SetTagName(const QString& tag) {
    if (!isValidName(tag))
        badElement(QStringLiteral("Invalid tag \"%1\"").arg(tag));
    m_node.set_name(utf8Of(tag).c_str());
}

QString XmlElement::GetAttribute(const QString& name) const {
    pugi::xml_attribute a = m_node.attribute(utf8Of(name).c_str());
    return a ? QString::fromUtf8(a.value()) : QString();
}

void XmlElement::SetAttribute(const QString& name, const QString& value) {
    if (!isValidName(name))
        badElement(QStringLiteral("Invalid attribute name \"%1\"").arg(name));
    const std::string key = utf8Of(name);
    pugi::xml_attribute a = m_node.attribute(key.c_str());
    if (!a)
        a = m_node.append_attribute(key.c_str());
    a.set_value(utf8Of(value).c_str());
}

std::shared_ptr<IXmlNodeList> XmlElement::ChildNodes() const {
    std::vector<std::shared_ptr<IXmlElement>> items;
    for (pugi::xml_node child : m_node.children(/*elements*/))
        if (child.type() == pugi::node_element)
            items.push_back(std::make_shared<XmlElement>(m_document, child));
    return std::make_shared<XmlNodeList>(std::move(items));
}

void XmlElement::AppendChild(const std::shared_ptr<IXmlElement>& child) {
    auto* c = dynamic_cast<XmlElement*>(child.get());
    if (!c)
        badElement(QStringLiteral("No element to append"));
    if (c->m_document != m_document) {
        // Copied in; the given object stands for the copy from now on.
        pugi::xml_node copy = m_node.append_copy(c->m_node);
        if (!copy)
            badElement(QStringLiteral("Cannot append \"%1\"").arg(c->TagName()));
        c->m_document = m_document;
        c->m_node = copy;
        return;
    }
    for (pugi::xml_node n = m_node; n; n = n.parent())
        if (n == c->m_node)
            badElement(QStringLiteral("An element cannot be appended to itself or to its own child"));
    if (!m_node.append_move(c->m_node))
        badElement(QStringLiteral("Cannot append \"%1\"").arg(c->TagName()));
}

void XmlElement::AppendChildLater(ElementMaker make) {
    if (!make) return;
    // Put off only behind another element: whether or not the maker gives one, the element
    // prints as the same kind of element, never as an empty one.
    if (m_document->printsOnce() && HasChildNodes() &&
        std::none_of(m_node.children().begin(), m_node.children().end(), isText)) {
        m_document->appendLater(m_node, std::move(make));
        return;
    }
    if (auto child = make(m_document)) AppendChild(child);
}

bool XmlElement::HasChildNodes() const {
    for (pugi::xml_node child : m_node.children())
        if (child.type() == pugi::node_element)
            return true;
    return false;
}

QString XmlElement::Text() const {
    // Most elements hold one text: read straight from it (a waveform's text runs to megabytes).
    const pugi::xml_node first = m_node.first_child();
    if (first && !first.next_sibling() && isText(first)) return QString::fromUtf8(first.value());
    std::string out;
    collectText(m_node, out);
    return QString::fromStdString(out);
}

void XmlElement::SetText(const QString& text) {
    // Child elements go back to the unplaced ones rather than being freed: objects that stand for
    // them stay valid.
    pugi::xml_node child = m_node.first_child();
    while (child) {
        pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element)
            m_document->holder().append_move(child);
        else
            m_node.remove_child(child);
        child = next;
    }
    if (!text.isEmpty())
        m_node.append_child(pugi::node_pcdata).set_value(utf8Of(text).c_str());
}

void XmlElement::AddTextChild(const QString& tag, const QString& text) {
    // Up to a NUL, as a C string of the text was always taken.
    const std::string bytes = utf8Of(text);
    AddTextChildUtf8(tag, QByteArrayView(bytes.c_str()));
}

void XmlElement::AddTextChildUtf8(const QString& tag, QByteArrayView text) {
    if (!isValidName(tag))
        badElement(QStringLiteral("Invalid tag \"%1\"").arg(tag));
    pugi::xml_node child = m_node.append_child(utf8Of(tag).c_str());
    if (!text.isEmpty())
        child.append_child(pugi::node_pcdata).set_value(text.data(), static_cast<size_t>(text.size()));
}

std::shared_ptr<IXmlElement> XmlElement::FindChild(const QString& tag, int start) const {
    const std::string name = utf8Of(tag);
    int position = 0;
    for (pugi::xml_node child : m_node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (position++ < start)
            continue;
        if (name == child.name())
            return std::make_shared<XmlElement>(m_document, child);
    }
    return nullptr;
}

std::shared_ptr<IXmlDocument> XmlElement::OwnerDocument() const { return m_document; }

} // namespace orvex
