#pragma once

#include "host/app/CommandLine.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

namespace orvex::app {

class HostSetup;
class TestDocument;

// `orvex run`: runs every element of the document against the analyzers with the handed-in
// answers, one after the other, printing each channel's progress every few seconds and one line
// per element with its judgement; then writes the document with its results, the report PDF and,
// when asked, screenshots of the test guide window and the result page.
//
// Exit status: 0 when every run ran to its end and its result was kept (whatever the judgement);
// kRunFailed when a run could not start or broke off (the results taken until then are written
// all the same); kOutputFailed when the document or the report cannot be written where they go:
// found before any run starts (nothing is run), or when they are written (each is then kept in
// the first fallback folder that takes it, and the message names it).
class HeadlessRunner {
public:
    static constexpr int kRunFailed = 3;
    static constexpr int kOutputFailed = 4;
    // Real milliseconds between two rounds of progress lines.
    static constexpr int kProgressMs = 2000;
    // A run whose channels all deliver nothing new for this long (clock time, and at least the
    // real-time floor) has lost its analyzers: it is stopped and counts as broken off.
    static constexpr int kStallClockMs = 60000;
    static constexpr int kStallFloorRealMs = 15000;

    HeadlessRunner(TestDocument& document, const CommandLine& options, HostSetup& setup, QTextStream& out,
                   QTextStream& err);
    int run();

    // Where the outputs go: --out, else the document's own folder (the document is then
    // rewritten in place with its results).
    QString outputFolder() const;
    QString documentOutput() const;
    QString reportOutput() const;

    // Where an output that cannot be written where it goes is kept instead, in this order: the
    // document's own folder (when the outputs go elsewhere), the user's home folder, the
    // temporary folder; the output folder itself is left out.
    QStringList fallbackFolders() const;

private:
    struct Outcome {
        bool started = false;
        bool ended = false;
        bool kept = false;
        long status = 0;
        QString problem;
    };
    Outcome runElement(int index);
    // Makes the output folder and checks that the document and report can be written there; false
    // with the message written.
    bool checkOutputs();
    // Writes the document and the report where they go, or where they can be kept; false when
    // either did not go where it should.
    bool writeOutputs();
    // Writes an output that could not go to `output` into the first fallback folder that takes
    // it, under its name with `stamp` added; the path, or empty (with the message) when none did.
    QString writeElsewhere(const QString& output, const QString& stamp,
                           const std::function<bool(const QString&, QString&)>& write);
    void saveResultPage(int index, const QString& path);

    TestDocument& m_document;
    const CommandLine& m_options;
    HostSetup& m_setup;
    QTextStream& m_out;
    QTextStream& m_err;
};

} // namespace orvex::app
