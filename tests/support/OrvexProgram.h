#pragma once

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>

namespace orvex::test {

// The host program `orvex` (ORVEX_BUILD_DIR/bin/orvex) as the end-to-end tests run it: with the
// test's registry (the simulator's ports), link server and clock, its output kept.
class OrvexProgram {
public:
    struct Finished {
        int status = -1; // the exit status; -1 when it crashed or did not end in time
        QString out;
        QString err;
    };

    // Starts the program with ORVEX_TIME_SCALE `scale`, offscreen, and the extra environment
    // settings ("NAME=value").
    OrvexProgram(const QStringList& arguments, double scale, const QStringList& environment = {});

    static QString path();
    qint64 pid() const { return m_process.processId(); }
    // Sends the signal to the program (alone, not its process group).
    void signal(int signalNumber);
    // Waits (blocking: the program is another process) until its output (or its error output)
    // holds the text.
    bool waitForOutput(const QString& text, int ms);
    bool waitForOutput(const QRegularExpression& pattern, int ms);
    bool waitForErrorOutput(const QString& text, int ms);
    // The output so far.
    const QString& output() const { return m_out; }
    // Waits for the end; a program that does not end within `ms` is killed (status -1).
    Finished finish(int ms = 600000);

    // Runs the program to its end.
    static Finished run(const QStringList& arguments, double scale, const QStringList& environment = {});

    // "COM:key=test channel,..." for the first `count` channels of the ports, analyzer by analyzer.
    static QString channelList(const QList<int>& ports, int count);
    static QString portList(const QList<int>& ports);

private:
    bool waitFor(const std::function<bool()>& found, int ms);

    QProcess m_process;
    QString m_out;
    QString m_err;
};

QByteArray readFile(const QString& path);
// The text of a PDF (pdftotext -raw); empty when the tool is not installed.
QString pdfText(const QString& pdf);

} // namespace orvex::test
