#include "host/XmlDocument.h"

#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/XmlElement.h"

#include <QFile>
#include <algorithm>
#include <sstream>

namespace orvex {

namespace {
// The hidden holder of unplaced elements; it is found by identity, never by name, so a stored
// element that happens to carry the same name is an ordinary element.
const char* const kHolderName = "orvex-unplaced";
const QString kHostModule = QStringLiteral("Orvex");

std::string utf8(const QString& text) { return text.toStdString(); }

// The deepest element level below the node (its children are level 1), counted without
// recursion; stops counting once the limit is passed.
int elementDepth(const pugi::xml_node& top, int limit) {
    int depth = 0, deepest = 0;
    pugi::xml_node node = top.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            deepest = std::max(deepest, depth + 1);
            if (deepest > limit) return deepest;
            if (node.first_child()) {
                node = node.first_child();
                ++depth;
                continue;
            }
        }
        while (!node.next_sibling() && depth > 0) {
            node = node.parent();
            --depth;
        }
        node = node.next_sibling();
    }
    return deepest;
}
} // namespace

XmlDocument::XmlDocument() { m_holder = m_doc.append_child(kHolderName); }

std::shared_ptr<XmlDocument> XmlDocument::create() {
    return std::shared_ptr<XmlDocument>(new XmlDocument());
}

std::shared_ptr<XmlDocument> XmlDocument::parse(const QString& text) {
    auto document = create();
    pugi::xml_document parsed;
    const std::string bytes = utf8(text);
    const pugi::xml_parse_result result =
        parsed.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration,
                           pugi::encoding_utf8);
    if (!result)
        HostErrorService::RaiseError(kHostModule, hosterr::XmlNotWellFormed, QStringLiteral("XmlDocument"), 0,
                                     {QString::fromUtf8(result.description()),
                                      QString::number(static_cast<qlonglong>(result.offset))});
    if (elementDepth(parsed, kMaxDepth) > kMaxDepth)
        HostErrorService::RaiseError(
            kHostModule, hosterr::XmlNotWellFormed, QStringLiteral("XmlDocument"), 0,
            {QStringLiteral("Elements nested deeper than %1 levels").arg(kMaxDepth)});
    bool hasElement = false;
    for (pugi::xml_node child : parsed.children()) {
        if (child.type() == pugi::node_declaration)
            continue;
        if (child.type() == pugi::node_element)
            hasElement = true;
        document->m_doc.insert_copy_before(child, document->m_holder);
    }
    if (!hasElement)
        HostErrorService::RaiseError(kHostModule, hosterr::XmlNotWellFormed, QStringLiteral("XmlDocument"), 0,
                                     {QStringLiteral("No root element")});
    return document;
}

std::shared_ptr<XmlDocument> XmlDocument::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        HostErrorService::RaiseError(kHostModule, hosterr::XmlFileError, QStringLiteral("XmlDocument"), 0,
                                     {path, file.errorString()});
    return parse(QString::fromUtf8(file.readAll()));
}

std::shared_ptr<IXmlElement> XmlDocument::CreateElement(const QString& tag) {
    if (!XmlElement::isValidName(tag))
        return nullptr;
    pugi::xml_node node = m_holder.append_child(utf8(tag).c_str());
    return std::make_shared<XmlElement>(shared_from_this(), node);
}

pugi::xml_node XmlDocument::topElement() const {
    for (pugi::xml_node child : m_doc.children())
        if (child.type() == pugi::node_element && child != m_holder)
            return child;
    return {};
}

std::shared_ptr<IXmlElement> XmlDocument::documentElement() {
    pugi::xml_node top = topElement();
    if (!top)
        return nullptr;
    return std::make_shared<XmlElement>(shared_from_this(), top);
}

void XmlDocument::setDocumentElement(const std::shared_ptr<IXmlElement>& element) {
    auto* e = dynamic_cast<XmlElement*>(element.get());
    if (!e)
        HostErrorService::RaiseError(kHostModule, hosterr::XmlBadElement, QStringLiteral("XmlDocument"), 0);
    if (e->document().get() != this) {
        // An element of another document: the holder takes a copy, then it moves to the top.
        auto copy = std::make_shared<XmlElement>(shared_from_this(), m_holder.append_copy(e->node()));
        setDocumentElement(copy);
        return;
    }
    pugi::xml_node old = topElement();
    if (old == e->node())
        return;
    if (old)
        m_holder.append_move(old);
    m_doc.insert_move_before(e->node(), m_holder);
}

bool XmlDocument::owns(const pugi::xml_node& node) const { return node.root() == m_doc.root(); }

QString XmlDocument::xml() const {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (pugi::xml_node child : m_doc.children()) {
        if (child == m_holder || child.type() == pugi::node_declaration)
            continue;
        child.print(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    }
    return QString::fromStdString(out.str());
}

void XmlDocument::save(const QString& path) const {
    QFile file(path);
    const QByteArray bytes = xml().toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        HostErrorService::RaiseError(kHostModule, hosterr::XmlFileError, QStringLiteral("XmlDocument"), 0,
                                     {path, file.errorString()});
}

} // namespace orvex
