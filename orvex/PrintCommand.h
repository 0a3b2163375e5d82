#pragma once

#include <QString>
#include <QTextStream>

namespace orvex::app {

class TestDocument;
struct CommandLine;

// `orvex print DOCUMENT [-o PDF]`: the report of a stored document, as the window's "Print
// report..." writes it, without a window: a report lost or damaged is printed again from the
// document the run wrote, the same pages as the run's own. The report never replaces what the
// command reads (the document, the settings file, the plug-in), nor a test document that holds
// results.
class PrintCommand {
public:
    PrintCommand(const TestDocument& document, const CommandLine& options, QTextStream& out,
                 QTextStream& err);

    // Writes the report; the program's exit status.
    int run();
    // Where the report goes: -o, else the document's name with ".pdf", beside it (as `run` puts it).
    QString output() const;

private:
    // Why the report may not be written where it goes; empty when it may.
    QString refusal() const;

    const TestDocument& m_document;
    const CommandLine& m_options;
    QTextStream& m_out;
    QTextStream& m_err;
};

} // namespace orvex::app
