#include "host/XmlDocument.h"

#include "host/HostErrorCodes.h"
#include "host/HostErrorService.h"
#include "host/SafeFile.h"
#include "host/XmlElement.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace orvex {

namespace {
// The hidden holder of unplaced elements; it is found by identity, never by name, so a stored
// element that happens to carry the same name is an ordinary element.
const char* const kHolderName = "orvex-unplaced";
const QString kDocumentModule = QStringLiteral("Orvex");

std::string utf8(const QString& text) { return text.toStdString(); }

// Qt's test of valid UTF-8, asked only about the runs of bytes beyond ASCII: a stored document is
// nearly all ASCII, which is checked here eight bytes at a time. No sequence holds an ASCII byte,
// so the text is valid exactly when every such run is.
bool isValidUtf8(const QByteArray& bytes) {
    const char* const data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        while (i + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, data + i, sizeof word);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        while (i < size && static_cast<unsigned char>(data[i]) < 0x80)
            ++i;
        if (i == size) break;
        qsizetype end = i;
        while (end < size && static_cast<unsigned char>(data[end]) >= 0x80)
            ++end;
        if (!QByteArrayView(data + i, end - i).isValidUtf8()) return false;
        i = end;
    }
    return true;
}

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

std::shared_ptr<XmlDocument> XmlDocument::createToPrint() {
    auto document = create();
    document->m_printsOnce = true;
    return document;
}

std::shared_ptr<XmlDocument> XmlDocument::parse(const QString& text) {
    return parseUtf8(text.toUtf8());
}

std::shared_ptr<XmlDocument> XmlDocument::parseUtf8(QByteArray text) {
    // Parsed in place, straight into the document, which then gets its holder of unplaced
    // elements back (the parse replaced everything): the same nodes in the same order as a parse
    // elsewhere and a copy over, without copying every text of a large document twice more.
    auto document = create();
    document->m_text = std::move(text);
    pugi::xml_document& doc = document->m_doc;
    const pugi::xml_parse_result result =
        doc.load_buffer_inplace(document->m_text.data(), static_cast<size_t>(document->m_text.size()),
                                pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (!result)
        HostErrorService::RaiseError(kDocumentModule, hosterr::XmlNotWellFormed, QStringLiteral("XmlDocument"), 0,
                                     {QString::fromUtf8(result.description()),
                                      QString::number(static_cast<qlonglong>(result.offset))});
    if (elementDepth(doc, kMaxDepth) > kMaxDepth)
        HostErrorService::RaiseError(
            kDocumentModule, hosterr::XmlNotWellFormed, QStringLiteral("XmlDocument"), 0,
            {QStringLiteral("Elements nested deeper than %1 levels").arg(kMaxDepth)});
    bool hasElement = false;
    for (pugi::xml_node child = doc.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_declaration)
            doc.remove_child(child);
        else if (child.type() == pugi::node_element)
            hasElement = true;
        child = next;
    }
    if (!hasElement)
        HostErrorService::RaiseError(kDocumentModule, hosterr::XmlNotWellFormed, QStringLiteral("XmlDocument"), 0,
                                     {QStringLiteral("No root element")});
    document->m_holder = doc.append_child(kHolderName);
    return document;
}

std::shared_ptr<XmlDocument> XmlDocument::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        HostErrorService::RaiseError(kDocumentModule, hosterr::XmlFileError, QStringLiteral("XmlDocument"), 0,
                                     {path, file.errorString()});
    QByteArray bytes = file.readAll();
    // A file that is not valid UTF-8 is read as its text (every faulty sequence a replacement
    // character, a leading byte order mark dropped); a valid one is that text already, so its
    // bytes are parsed as they are.
    if (!isValidUtf8(bytes)) return parse(QString::fromUtf8(bytes));
    return parseUtf8(std::move(bytes));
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
        HostErrorService::RaiseError(kDocumentModule, hosterr::XmlBadElement, QStringLiteral("XmlDocument"), 0);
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

namespace {
// The stand-in of a child put off until printing is an empty element named by this byte, its
// number and the byte again: no UTF-8 text holds the byte, so nothing else prints it.
constexpr char kLaterMark = '\xFF';
} // namespace

void XmlDocument::appendLater(pugi::xml_node parent, IXmlElement::ElementMaker make) {
    const std::string name = kLaterMark + std::to_string(m_later.size()) + kLaterMark;
    parent.append_child(name.c_str());
    m_later.push_back(std::move(make));
}

void XmlDocument::printLater(size_t number, unsigned depth, pugi::xml_writer& writer) const {
    auto scratch = create();
    const auto made = m_later.at(number)(scratch);
    if (!made) return;
    const auto* element = dynamic_cast<const XmlElement*>(made.get());
    if (!element)
        HostErrorService::RaiseError(kDocumentModule, hosterr::XmlBadElement, QStringLiteral("XmlDocument"), 0,
                                     {QStringLiteral("No element to append")});
    element->node().print(writer, "  ", pugi::format_indent, pugi::encoding_utf8, depth);
}

namespace {
// Collects the printed document in one byte array.
class ByteWriter : public pugi::xml_writer {
public:
    explicit ByteWriter(QByteArray& out) : m_out(out) {}
    void write(const void* data, size_t size) override {
        m_out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }

private:
    QByteArray& m_out;
};

// Hashes the printed document as it comes.
class HashWriter : public pugi::xml_writer {
public:
    explicit HashWriter(QCryptographicHash& hash) : m_hash(hash) {}
    void write(const void* data, size_t size) override {
        m_hash.addData(QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    }

private:
    QCryptographicHash& m_hash;
};

// Passes the printed document on to a file a megabyte at a time, so that a large document is not
// held in memory once more; remembers whether every write went through.
class FileWriter : public pugi::xml_writer {
public:
    explicit FileWriter(QIODevice& file) : m_file(file) { m_buffer.reserve(kChunk); }
    void write(const void* data, size_t size) override {
        m_buffer.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
        if (m_buffer.size() >= kChunk) flush();
    }
    bool flush() {
        if (m_ok && !m_buffer.isEmpty()) m_ok = m_file.write(m_buffer) == m_buffer.size();
        m_buffer.resize(0);
        return m_ok;
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;
    QIODevice& m_file;
    QByteArray m_buffer;
    bool m_ok = true;
};

// Passes the printed document on, and prints in place of each stand-in of a child put off the
// child its maker builds now. A stand-in prints on a line of its own: its indentation, "<", the
// mark, the number, the mark and " />", then the line break. That line and its break give way to
// the child's own printed lines, which begin with the same indentation and end with a break; so
// the bytes are those of the document with the child built in place, and no child is held longer
// than its own printing takes.
class LaterWriter : public pugi::xml_writer {
public:
    LaterWriter(const XmlDocument& document, pugi::xml_writer& out) : m_document(document), m_out(out) {}

    void write(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        const char* const end = p + size;
        while (p < end) {
            switch (m_state) {
            case State::Text: {
                const auto* mark = static_cast<const char*>(std::memchr(p, kLaterMark, static_cast<size_t>(end - p)));
                passOn(p, mark ? mark : end);
                if (!mark) return;
                // Held back: the stand-in's indentation (two blanks a level) and its "<".
                if (!m_lineBlank || !m_line.endsWith('<'))
                    HostErrorService::RaiseError(kDocumentModule, hosterr::XmlBadElement, QStringLiteral("XmlDocument"),
                                                 0, {QStringLiteral("A put-off child is not on a line of its own")});
                m_depth = static_cast<unsigned>((m_line.size() - 1) / 2);
                m_line.clear();
                m_number = 0;
                m_state = State::Number;
                p = mark + 1;
                break;
            }
            case State::Number:
                if (*p == kLaterMark)
                    m_state = State::Close;
                else
                    m_number = m_number * 10 + static_cast<size_t>(*p - '0');
                ++p;
                break;
            case State::Close:
                if (*p++ == '>') {
                    m_document.printLater(m_number, m_depth, m_out);
                    m_state = State::LineBreak;
                }
                break;
            case State::LineBreak:
                if (*p == '\n') ++p;
                m_state = State::Text;
                m_lineBlank = true;
                break;
            }
        }
    }

    // Passes on what is still held back.
    void finish() { passLine(); }

private:
    enum class State { Text, Number, Close, LineBreak };

    void passLine() {
        if (m_line.isEmpty()) return;
        m_out.write(m_line.constData(), static_cast<size_t>(m_line.size()));
        m_line.clear();
    }

    // Passes the text on, holding back the end of its last line while that line holds only
    // blanks and perhaps a "<" after them: it may be the start of a stand-in.
    void passOn(const char* begin, const char* end) {
        const std::string_view text(begin, static_cast<size_t>(end - begin));
        if (const size_t lineBreak = text.rfind('\n'); lineBreak != std::string_view::npos) {
            passLine();
            m_out.write(begin, lineBreak + 1);
            begin += lineBreak + 1;
            m_lineBlank = true;
        }
        while (begin < end && m_lineBlank) {
            if (m_line.endsWith('<') || (*begin != ' ' && *begin != '<')) {
                m_lineBlank = false;
                passLine();
                break;
            }
            m_line.append(*begin++);
        }
        if (begin < end) m_out.write(begin, static_cast<size_t>(end - begin));
    }

    const XmlDocument& m_document;
    pugi::xml_writer& m_out;
    State m_state = State::Text;
    QByteArray m_line;      // the current line's start, held back
    bool m_lineBlank = true; // the current line holds only blanks and perhaps a "<" after them
    unsigned m_depth = 0;
    size_t m_number = 0;
};

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
} // namespace

void XmlDocument::print(pugi::xml_writer& writer) const {
    if (!m_later.empty()) {
        LaterWriter later(*this, writer);
        printTree(later);
        later.finish();
        return;
    }
    printTree(writer);
}

void XmlDocument::printTree(pugi::xml_writer& writer) const {
    writer.write(kDeclaration, sizeof kDeclaration - 1);
    for (pugi::xml_node child : m_doc.children()) {
        if (child == m_holder || child.type() == pugi::node_declaration)
            continue;
        child.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    }
}

QByteArray XmlDocument::xmlUtf8() const {
    QByteArray out;
    ByteWriter writer(out);
    print(writer);
    return out;
}

QByteArray XmlDocument::digest() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    HashWriter writer(hash);
    print(writer);
    return hash.result();
}

QString XmlDocument::xml() const {
    return QString::fromUtf8(xmlUtf8());
}

void XmlDocument::save(const QString& path) const {
    // Written beside the file and put in its place only when whole: a save that fails (a full
    // disk) leaves the file as it was.
    SafeFile file(path);
    // Every text in the document is valid UTF-8 (set from texts, or read from a file that was
    // valid or made so), so the printed bytes are the text xml() gives, written as they are.
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        FileWriter writer(file);
        print(writer);
        ok = writer.flush() && file.commit();
    }
    if (!ok)
        HostErrorService::RaiseError(kDocumentModule, hosterr::XmlFileError, QStringLiteral("XmlDocument"), 0,
                                     {path, file.reason()});
}

} // namespace orvex
