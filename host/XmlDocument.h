#pragma once

#include "host/IXmlDocument.h"
#include "host/IXmlElement.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <pugixml.hpp>
#include <vector>

namespace orvex {

// The host's XML document over pugixml. Elements that were made but not yet placed live in a
// hidden holder inside the same document, so that placing them is a move, not a copy, and every
// element object stays valid for as long as its document lives: nothing is ever freed before
// the document itself.
class XmlDocument : public IXmlDocument, public std::enable_shared_from_this<XmlDocument> {
public:
    // The deepest nesting of elements a parsed document may have. Every document this system
    // stores is a few levels deep; a text nested deeper is refused, so that nothing that reads or
    // writes a document costs more than linear time and memory in its size (indentation alone
    // grows with the square of the depth).
    static constexpr int kMaxDepth = 256;

    static std::shared_ptr<XmlDocument> create();
    // A document that is printed (saved, or made a text) at once after it is built, and not
    // changed or read in between: a child appended with AppendChildLater is built only as the
    // document prints it, in a document of its own that is let go when it is printed.
    static std::shared_ptr<XmlDocument> createToPrint();
    // Parses a document text; raises the host error XmlNotWellFormed for a text that is not XML
    // or that nests elements deeper than kMaxDepth.
    static std::shared_ptr<XmlDocument> parse(const QString& text);
    // Reads a document file; raises XmlFileError when it cannot be read, XmlNotWellFormed when
    // it is not XML.
    static std::shared_ptr<XmlDocument> load(const QString& path);

    std::shared_ptr<IXmlElement> CreateElement(const QString& tag) override;

    // The top element of the document, none for an empty document.
    std::shared_ptr<IXmlElement> documentElement();
    // Makes the element the top element (an earlier top element goes back to the unplaced ones).
    void setDocumentElement(const std::shared_ptr<IXmlElement>& element);

    // The document as UTF-8 XML text with declaration, indented by two blanks.
    QString xml() const;
    // The same text as UTF-8 bytes.
    QByteArray xmlUtf8() const;
    // The SHA-256 hash of xmlUtf8(), hashed as it is printed: two documents print the same
    // bytes exactly when their digests agree, without either text being held.
    QByteArray digest() const;
    // Writes xml() to the file, which is replaced only by the whole new text (SafeFile); raises
    // XmlFileError with the path and the system's reason when it cannot be written, and the file
    // then stays as it was.
    void save(const QString& path) const;

    // For the element implementation.
    pugi::xml_node holder() const { return m_holder; }
    bool owns(const pugi::xml_node& node) const;
    bool printsOnce() const { return m_printsOnce; }
    // Appends to the parent a stand-in for the element the maker builds when it is printed.
    void appendLater(pugi::xml_node parent, IXmlElement::ElementMaker make);
    // Prints, in place of the stand-in with that number, what its maker builds now, at the
    // depth given (the stand-in's count of element ancestors).
    void printLater(size_t number, unsigned depth, pugi::xml_writer& writer) const;

    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

private:
    XmlDocument();
    // Parses the UTF-8 text, which the document keeps: its texts are read where they stand.
    static std::shared_ptr<XmlDocument> parseUtf8(QByteArray text);
    void print(pugi::xml_writer& writer) const;
    void printTree(pugi::xml_writer& writer) const;
    pugi::xml_node topElement() const;

    QByteArray m_text; // the parsed text, which the parsed nodes point into
    pugi::xml_document m_doc;
    pugi::xml_node m_holder;
    bool m_printsOnce = false;
    // The makers of the children put off until printing, by the number in their stand-in.
    std::vector<IXmlElement::ElementMaker> m_later;
};

} // namespace orvex
