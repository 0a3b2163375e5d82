#pragma once

#include "orvex/TestDocument.h"
#include "tests/support/HostProgram.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/PdfFit.h"
#include "tests/support/SimulatorSuite.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace orvex::test {

// The host program of this build as the runs against the simulated analyzers start it: its clock
// at the analyzers' scale, the link server on the test's bus name (or the one named), and the
// report writer keeping its layout beside each PDF, for the text-fit check.
class ScaledHostProgram : public HostProgram {
public:
    // Simulated seconds a real second: a Flow run of a few simulated minutes takes seconds.
    static constexpr double kScale = 60;

    explicit ScaledHostProgram(const QStringList& arguments, const QString& linkBusName = {})
        : HostProgram(arguments, environment(linkBusName)) {}
    ScaledHostProgram(const QStringList& arguments, const Launch& launch)
        : HostProgram(arguments, environment(), launch) {}

    static QProcessEnvironment environment(const QString& linkBusName = {}) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(kScale));
        env.insert(kReportLayoutSetting, QStringLiteral("1"));
        if (!linkBusName.isEmpty()) env.insert(QStringLiteral("ORVEX_LINK_BUS_NAME"), linkBusName);
        return env;
    }
};

// Tests of the host program against simulated analyzers over the session bus, which look at what
// the program wrote: the program runs as ScaledHostProgram, this process's clock takes the same
// scale (the plug-in loaded into it reads the scale when it first runs), each test has a folder of
// its own, and the documents are opened again in this process through the plug-in. The analyzers
// are the suite's (SimulatorSuite), or a test's own when it starts them in its SetUp.
template <class Base = ::testing::Test> class HostRunFixture : public SimulatorSuite<Base> {
public:
    static constexpr double kScale = ScaledHostProgram::kScale;

    static void SetUpTestSuite() { qputenv("ORVEX_TIME_SCALE", QByteArray::number(kScale)); }

protected:
    // The program with the arguments, to its end.
    static ProgramRun orvex(const QStringList& arguments) { return ScaledHostProgram(arguments).finish(); }

    // A new document `name` in the test's folder with `channels` rows of the type, each `row`, as
    // `orvex new` writes it. What `orvex new` writes depends on its type, channels and row only,
    // not on the file's name: the first document of each kind this program asks for is made by
    // `orvex new`, the later ones are copies of it, so that the tables whose every case runs on a
    // document of its own do not start the program (a sanitized build, slow to start) once more
    // for each.
    QString newDocument(const QString& name, int type, int channels, const QString& row) {
        const QString path = dir.filePath(name);
        static QTemporaryDir made;
        static QHash<QString, QString> makes;
        const QString key = QStringLiteral("%1|%2|%3").arg(type).arg(channels).arg(row);
        QString& first = makes[key];
        if (first.isEmpty() || !QFile::exists(first)) {
            const QString fresh = made.filePath(QStringLiteral("%1.xml").arg(makes.size()));
            const ProgramRun run = orvex({"new", "--type", QString::number(type), "--channels",
                                          QString::number(channels), "--row", row, "-o", fresh});
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            if (run.status != 0) return path;
            first = fresh;
        }
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(first, path)) << path.toStdString();
        return path;
    }
    // `orvex run` of the document on the analyzers' ports with the channels
    // ("COM:key=test channel,...").
    static QStringList runArguments(const QString& doc, const QString& channels) {
        const QString ports = HeadlessRun::portArgument(SimulatorSuite<Base>::comPorts());
        return {"run", doc, "--ports", ports, "--channels", channels};
    }

    // A document the program wrote, opened in this process.
    static std::unique_ptr<::orvex::app::TestDocument> open(const QString& path) {
        auto doc = std::make_unique<::orvex::app::TestDocument>(loadedPlugIn());
        QString error;
        EXPECT_TRUE(doc->load(path, error)) << error.toStdString();
        return doc;
    }

    // Two simulated analyzers of the test's own, their COM ports in `ports`: a test that leaves
    // channels running, kills the link server or ends a run at once does not reach the next one.
    // `simulatorOptions` come after the fixture's own.
    void startOwnAnalyzers(const QStringList& simulatorOptions = {}) {
        const QString notStarted =
            SimulatorSuite<Base>::tryStartAnalyzers(2, kScale, QStringList{"--noise", "1"} + simulatorOptions);
        ASSERT_TRUE(notStarted.isEmpty()) << notStarted.toStdString();
        ports = SimulatorSuite<Base>::comPorts();
        ASSERT_EQ(ports.size(), 2);
    }

    QTemporaryDir dir;
    QList<int> ports;
};

} // namespace orvex::test
