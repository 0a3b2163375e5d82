#pragma once

#include <QByteArray>
#include <QString>

namespace orvex {
class HostError;
} // namespace orvex

namespace orvex::app {

// What the program tells of a document file it cannot open, or that a save would replace.
class DocumentFile {
public:
    // Why the file could not be parsed (the error XmlDocument::load raised), in words a user can
    // act on: "<path> is empty or is not XML", "<path> is not well-formed XML: ... (line 3,
    // column 7)", "<path> cannot be read: ...".
    static QString whyUnreadable(const QString& path, const HostError& e);
    // Whether the file is a report: a PDF file, as the report writer makes it (its first bytes
    // "%PDF-"). What `orvex print` may replace without --force.
    static bool isReport(const QString& path);
    static bool isPdf(const QByteArray& start);
    // TestDocument::whatSavingOverLoses.
    static QString whatSavingOverLoses(const QString& path);
};

} // namespace orvex::app
