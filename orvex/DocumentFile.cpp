#include "orvex/DocumentFile.h"

#include "host/HostError.h"
#include "host/HostErrorCodes.h"
#include "host/IXmlElement.h"
#include "host/IXmlNodeList.h"
#include "host/XmlDocument.h"
#include "orvex/ErrorText.h"
#include "orvex/TestDocument.h"

#include <QFile>
#include <QFileInfo>

namespace orvex::app {

namespace {

// The numbers (from 1) of the stored test elements that hold a result: a stored result is the
// "ResultItem" of its test element.
QStringList elementsWithResults(const IXmlElement& root) {
    QStringList withResults;
    int element = 0;
    const auto children = root.ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        const auto child = children->Item(i);
        if (child->TagName() != QLatin1String("TestElement")) continue;
        ++element;
        if (child->FindChild(QStringLiteral("ResultItem"))) withResults << QString::number(element);
    }
    return withResults;
}

} // namespace

// Why a document file could not be parsed, in words a user can act on: a file that holds no
// element at all is empty or not XML; one that breaks off or is damaged says where.
QString DocumentFile::whyUnreadable(const QString& path, const HostError& e) {
    const QStringList& p = e.parameters();
    if (e.code() == hosterr::XmlFileError)
        return QStringLiteral("%1 cannot be read: %2").arg(path, p.value(1));
    if (e.code() != hosterr::XmlNotWellFormed)
        return QStringLiteral("%1 cannot be opened: %2").arg(path, e.description());
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray start = bytes.trimmed();
    // A report where a document was expected (printed over it, or named instead of it): said as such.
    if (isPdf(bytes)) return QStringLiteral("%1 is a PDF file (a report), not a test document").arg(path);
    const bool noElement = p.value(0) == QLatin1String("No document element found") ||
                           p.value(0) == QLatin1String("No root element");
    if (start.isEmpty() || noElement || !(start.startsWith('<') || start.startsWith("\xEF\xBB\xBF<")))
        return QStringLiteral("%1 is empty or is not XML").arg(path);
    bool hasOffset = false;
    const qsizetype offset = p.value(1).toLongLong(&hasOffset);
    if (!hasOffset || offset < 0 || offset > bytes.size())
        return QStringLiteral("%1 is not well-formed XML: %2").arg(path, p.value(0));
    const QByteArray before = bytes.left(offset);
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
    return QStringLiteral("%1 is not well-formed XML: %2 (line %3, column %4)")
        .arg(path, p.value(0))
        .arg(line)
        .arg(column);
}

bool DocumentFile::isPdf(const QByteArray& start) {
    return start.startsWith("%PDF-");
}

bool DocumentFile::isReport(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && isPdf(file.read(5));
}

QString DocumentFile::whatSavingOverLoses(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir() || info.size() == 0) return QString();
    if (isReport(path)) return QStringLiteral("is not a test document (it is a PDF file, a report)");
    std::shared_ptr<XmlDocument> doc;
    try {
        doc = XmlDocument::load(path);
    } catch (const HostError& e) {
        // "... is empty or is not XML", "... cannot be read: ...": the reason after the name.
        const QString why = whyUnreadable(path, e);
        return QStringLiteral("is not a test document (%1)")
            .arg(why.startsWith(path) ? why.mid(path.size()).trimmed() : why);
    } catch (...) {
        return QStringLiteral("is not a test document (%1)").arg(describe(std::current_exception()));
    }
    const auto root = doc->documentElement();
    if (!root || root->TagName() != QLatin1String(TestDocument::kRootTag))
        return QStringLiteral("is not a test document (its top element is not \"%1\")")
            .arg(QLatin1String(TestDocument::kRootTag));
    const QStringList withResults = elementsWithResults(*root);
    if (withResults.isEmpty()) return QString();
    const QString which =
        withResults.size() == 1
            ? QStringLiteral("element ") + withResults.first()
            : QStringLiteral("elements %1 and %2")
                  .arg(withResults.mid(0, withResults.size() - 1).join(QStringLiteral(", ")),
                       withResults.last());
    return withResults.size() == 1
               ? QStringLiteral("holds the result of 1 test (%1)").arg(which)
               : QStringLiteral("holds the results of %1 tests (%2)").arg(withResults.size()).arg(which);
}

} // namespace orvex::app
