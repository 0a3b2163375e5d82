#pragma once

#include "host/IHostObject.h"

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

namespace orvex {

class IXmlDocument;
class IXmlNodeList;

// An element of a host XML document. Children are elements only: ChildNodes, HasChildNodes and
// FindChild see child elements, Text gives all text inside the element.
class IXmlElement : public virtual IHostObject {
public:
    virtual ~IXmlElement() = default;

    virtual QString TagName() const = 0;
    // Renames the element; its attributes and children stay.
    virtual void SetTagName(const QString& tag) = 0;

    // The attribute's text; an empty text when the element has no such attribute.
    virtual QString GetAttribute(const QString& name) const = 0;
    // Sets the attribute; a new attribute goes after the existing ones, so attributes keep the
    // order in which they were first written.
    virtual void SetAttribute(const QString& name, const QString& value) = 0;

    virtual std::shared_ptr<IXmlNodeList> ChildNodes() const = 0;
    // Appends the element as the last child. An element of this document moves here from where
    // it was; one of another document is copied in and the given object then stands for the copy.
    virtual void AppendChild(const std::shared_ptr<IXmlElement>& child) = 0;
    virtual bool HasChildNodes() const = 0;

    // Builds a child element in the given document; none when there is nothing to append.
    using ElementMaker = std::function<std::shared_ptr<IXmlElement>(const std::shared_ptr<IXmlDocument>&)>;
    // Appends the element `make` builds as the last child, none appending nothing. A document
    // built only to be printed at once (the host's saved test document) calls `make` when it
    // prints the child, in a document of its own that goes when the child is printed: a child
    // holding a large text (a waveform's samples) is then built, written and let go one at a
    // time, never all of them held together. Whatever `make` reads must stay as it is until the
    // document is printed; any other document calls it here and now.
    virtual void AppendChildLater(ElementMaker make) = 0;

    // All text inside the element, its children's included, in document order.
    virtual QString Text() const = 0;
    // Replaces the element's content by the text.
    virtual void SetText(const QString& text) = 0;
    // Appends a child element with that tag holding the text.
    virtual void AddTextChild(const QString& tag, const QString& text) = 0;
    // The same for a text given as UTF-8: a long text (a waveform's samples) goes into the
    // document without a UTF-16 copy of it on the way.
    virtual void AddTextChildUtf8(const QString& tag, QByteArrayView text) {
        AddTextChild(tag, QString::fromUtf8(text));
    }
    // The first child element with that tag (compared exactly) at or after the child position
    // `start` (0 = from the first child); none when there is none.
    virtual std::shared_ptr<IXmlElement> FindChild(const QString& tag, int start = 0) const = 0;

    virtual std::shared_ptr<IXmlDocument> OwnerDocument() const = 0;
};

} // namespace orvex
