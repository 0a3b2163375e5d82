// What the PCA runs of `orvex run` share: the clock, the rows of a stored result, the simulator's
// record of the demands on the wire, and one pump on one simulated analyzer.
#pragma once

#include "host/ELimitValue.h"
#include "host/ILimit.h"
#include "host/ILimitData.h"
#include "host/IMeasurement.h"
#include "host/IResultData.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "orvex/TestDocument.h"
#include "tests/support/HostProgram.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/SimulatorSuite.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {


constexpr double kScale = 20;

QProcessEnvironment environment(double scale = kScale) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(scale));
    return env;
}


// The rows of a result by key, as the stored document gives them back.
QMap<QString, std::shared_ptr<orvex::IMeasurement>> rowsOf(orvex::IResultData& result) {
    QMap<QString, std::shared_ptr<orvex::IMeasurement>> rows;
    for (long i = 1; i <= result.MeasurementCount(); ++i)
        if (const auto m = result.Measurement(orvex::Variant(static_cast<int32_t>(i)))) rows.insert(m->Key(), m);
    return rows;
}

// A row of a channel by its code ("MEBFR", "MEB-V" with the bolus number after it, ...): its key
// is the code, the channel's number and name (its header's key after "CHNAME" and the number)
// and the bolus number.
std::shared_ptr<orvex::IMeasurement> findRow(const QMap<QString, std::shared_ptr<orvex::IMeasurement>>& rows,
                                             const QString& code, int channel, int bolus = 0) {
    const QString header = QStringLiteral("CHNAME%1").arg(channel);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (!it.key().startsWith(header + "Channel")) continue;
        const QString key = code + it.key().mid(6) + (bolus ? QString::number(bolus) : QString());
        return rows.value(key);
    }
    return nullptr;
}

// Keeps a run's report and screenshots (from its output folder) for review under the build tree.
void keepForReview(const QString& outDir, const QString& name) {
    const QString review = qEnvironmentVariable("ORVEX_BUILD_DIR", QDir::tempPath()) + "/review/element";
    QDir().mkpath(review);
    const QDir out(outDir);
    for (const QString& file : out.entryList({"*.pdf"}, QDir::Files)) {
        QFile::remove(review + "/" + name + ".pdf");
        QFile::copy(out.filePath(file), review + "/" + name + ".pdf");
    }
    const QDir shots(out.filePath("screenshots"));
    for (const QString& file : shots.entryList({"*.png"}, QDir::Files)) {
        const QString kept = review + "/" + name + "-" + file.section('-', -1);
        QFile::remove(kept);
        QFile::copy(shots.filePath(file), kept);
    }
}

// When the analyzer at `com` got each bolus demand for its channel `key`, in simulated seconds of
// that channel's run: the time from the channel's start to the demand on the wire.
QList<double> demandsOnTheWire(orvex::test::SimulatorFixture& simulator, int com, int key) {
    const QString start = QStringLiteral("[C%1PCA]").arg(key);
    const QString demand = QStringLiteral("[PCATRIG,%1]").arg(key);
    qint64 startMs = -1;
    QList<double> demands;
    for (const auto& received : simulator.received(com)) {
        if (received.line == start) startMs = received.simMs;
        if (received.line == demand && startMs >= 0) demands << (received.simMs - startMs) / 1000.0;
    }
    return demands;
}


// One pump on one simulated analyzer, with the simulator's options of the suite.
class PcaPump : public orvex::test::SimulatorSuite<> {
protected:
    // The demands and the lockouts are judged by the simulated second, so a pump whose run asks
    // for their timing runs at kScale; one that only has to run its time may run faster.
    // With several `analyzers`, run() takes their channels in turn: test channel 1 on the first
    // analyzer's channel 1, test channel 2 on the second's, and so on.
    static void startPump(const QStringList& options, double scale = kScale, int analyzers = 1) {
        pumpScale = scale;
        startAnalyzers(analyzers, scale, options);
    }

    // `orvex new` with the row, then `orvex run` with the demands; the run as it ended and the
    // result it kept. `channels` channels of the analyzer run the row, test channel n on its
    // channel n; `options` go to the run as they stand.
    // `during` runs while the program runs (the pump's own doings).
    orvex::test::ProgramRun run(const QString& row, const QStringList& demands = {}, int channels = 1,
                                const QStringList& options = {}, const std::function<void()>& during = {}) {
        const QString doc = dir.filePath("pca.xml");
        const auto made = orvex::test::HostProgram({"new", "--type", "400", "--channels", QString::number(channels),
                                                    "--row", row, "-o", doc},
                                                   environment(pumpScale))
                              .finish();
        EXPECT_EQ(made.status, 0) << made.err.toStdString();
        if (beforeRun) beforeRun(doc);
        const QList<int> coms = comPorts();
        QStringList chosen, ports;
        for (int com : coms)
            ports << QString::number(com);
        for (int n = 1; n <= channels; ++n) {
            const qsizetype analyzer = (n - 1) % coms.size();
            chosen << QStringLiteral("%1:%2=%3").arg(coms.at(analyzer)).arg((n - 1) / coms.size() + 1).arg(n);
        }
        QStringList arguments{"run",          doc,
                              "--ports",      ports.join(','),
                              "--channels",   chosen.join(','),
                              "--out",        dir.filePath("out"),
                              "--screenshots"};
        arguments << options;
        if (!demands.isEmpty()) arguments << "--trigger" << demands.join(',');
        orvex::test::HostProgram program(arguments, environment(pumpScale));
        if (during) during();
        const auto ran = program.finish();
        orvex::app::TestDocument reopened(orvex::test::loadedPlugIn());
        QString error;
        EXPECT_TRUE(reopened.load(dir.filePath("out/pca.xml"), error)) << error.toStdString();
        if (!reopened.elements().empty())
            if (const auto result = reopened.elements().front()->Result()) {
                rows = rowsOf(*result);
                comment = result->Comment();
            }
        return ran;
    }
    double value(const char* code, int bolus = 0) const {
        const auto m = findRow(rows, QString::fromLatin1(code), 1, bolus);
        return m ? m->Value().toDouble() : -1.0;
    }
    // Sets the limit `key` of the document's first standard to `low`..`high` and saves it.
    static void setLimits(const QString& doc, const char* key, float low, float high) {
        orvex::app::TestDocument document(orvex::test::loadedPlugIn());
        QString error;
        ASSERT_TRUE(document.load(doc, error)) << error.toStdString();
        ASSERT_FALSE(document.elements().empty());
        const auto limits = document.elements().front()->Limits();
        const auto standards = limits ? limits->Standards() : nullptr;
        ASSERT_TRUE(standards && !standards->Items().empty());
        bool set = false;
        for (const auto& limit : standards->Items().front()->Limits())
            if (limit && limit->Key() == QLatin1String(key)) {
                limit->SetValue(orvex::elvHigh, high);
                limit->SetValue(orvex::elvLow, low);
                set = true;
            }
        ASSERT_TRUE(set) << key;
        ASSERT_TRUE(document.save(doc, error)) << error.toStdString();
    }
    // Runs on the document `orvex new` made, before `orvex run` takes it (its limits set).
    std::function<void(const QString& document)> beforeRun;
    static inline double pumpScale = kScale;
    QTemporaryDir dir;
    QMap<QString, std::shared_ptr<orvex::IMeasurement>> rows;
    QString comment; // the result's note
};

} // namespace
