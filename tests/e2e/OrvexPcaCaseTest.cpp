// The PCA case: `orvex run` of a two-channel PCA document on two simulated analyzers whose pumps
// give 10 ml/h of basal flow and 5 ml boluses at 300 ml/h, with bolus demands at 30, 45 and 120
// clock seconds. The demands reach channel 1, the channel the test window shows: its first bolus
// runs whole, the demand at 45 s comes during it, and its second bolus is cut short when the
// channel reaches its total volume of 8 ml (or, on a slow machine, when it is found in the
// lockout time). That bolus is listed with what it delivered and its volume is no basal flow:
// the basal rate of channel 1 is judged as that of channel 2, which got no bolus. Channel 2
// would take 48 simulated minutes to its volume: the user ends the run with Ctrl-C once channel 1
// has stopped, and the run keeps what it measured.
#include "host/IMeasurement.h"
#include "host/IResultData.h"
#include "host/ITestElement.h"
#include "orvex/TestDocument.h"
#include "tests/support/HostProgram.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/SimulatorSuite.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr double kScale = 20;

class PcaCase : public orvex::test::SimulatorSuite<> {
protected:
    static void SetUpTestSuite() { startAnalyzers(2, kScale); }

    static QProcessEnvironment environment() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("ORVEX_TIME_SCALE"), QString::number(kScale));
        return env;
    }

    QTemporaryDir dir;
};

// The rows of a result by key, as the stored document gives them back.
QMap<QString, std::shared_ptr<orvex::IMeasurement>> rowsOf(orvex::IResultData& result) {
    QMap<QString, std::shared_ptr<orvex::IMeasurement>> rows;
    for (long i = 1; i <= result.MeasurementCount(); ++i)
        if (const auto m = result.Measurement(orvex::Variant(static_cast<int32_t>(i)))) rows.insert(m->Key(), m);
    return rows;
}

} // namespace

TEST_F(PcaCase, ABolusCutShortByTheVolumeIsABolusAndNoBasalFlow) {
    const QList<int> ports = comPorts();
    ASSERT_EQ(ports.size(), 2);
    const QString doc = dir.filePath("pca.xml");
    const auto made = orvex::test::HostProgram({"new", "--type", "400", "--channels", "2", "--row",
                                                "0.5#20#00:30#8#2#10#0#00:00:00", "-o", doc},
                                               environment())
                          .finish();
    ASSERT_EQ(made.status, 0) << made.err.toStdString();

    const QString out = dir.filePath("out");
    orvex::test::HostProgram run({"run", doc, "--ports", QStringLiteral("%1,%2").arg(ports[0]).arg(ports[1]),
                                  "--channels", QStringLiteral("%1:1=1,%2:1=2").arg(ports[0]).arg(ports[1]),
                                  "--trigger", "30,45,120", "--out", out},
                                 environment());
    // Channel 1 reaches 8 ml about 155 simulated seconds into the run. On a slow machine the
    // lockout after the first bolus may still run at 120 s: the second bolus then stops the
    // channel as a bolus in the lockout, just as short.
    const bool stopped = run.waitForOutput(QRegularExpression("channel  1  .*  stopped\n"), 240000);
    run.signal(SIGINT);
    const auto f = run.finish();
    const std::string shown = "--- output:\n" + f.out.toStdString() + "--- error output:\n" + f.err.toStdString();
    ASSERT_TRUE(stopped) << shown;
    EXPECT_EQ(f.status, 128 + SIGINT) << shown;

    orvex::app::TestDocument reopened(orvex::test::loadedPlugIn());
    QString error;
    ASSERT_TRUE(reopened.load(dir.filePath("out/pca.xml"), error)) << error.toStdString();
    ASSERT_EQ(reopened.elements().size(), 1u);
    const auto result = reopened.elements().front()->Result();
    ASSERT_TRUE(result) << shown;
    const auto rows = rowsOf(*result);
    // A row of a channel by its code ("MEBFR", "MEB-V" with the bolus number after it, ...): its
    // key is the code, the channel's number and name (its header's key after "CHNAME" and the
    // number) and the bolus number.
    auto find = [&](const QString& code, int channel, int bolus = 0) -> std::shared_ptr<orvex::IMeasurement> {
        const QString header = QStringLiteral("CHNAME%1").arg(channel);
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            if (!it.key().startsWith(header + "Channel")) continue;
            const QString key = code + it.key().mid(6) + (bolus ? QString::number(bolus) : QString());
            return rows.value(key);
        }
        return nullptr;
    };
    auto value = [&](const char* code, int channel, int bolus = 0) {
        const auto m = find(QString::fromLatin1(code), channel, bolus);
        return m ? m->Value().toDouble() : -1.0;
    };
    const std::string allKeys = rows.keys().join(' ').toStdString() + "\n" + shown;

    // Channel 2, no bolus: the pump's basal flow.
    EXPECT_NEAR(value("MEBFR", 2), 10, 0.5) << allKeys;
    EXPECT_FALSE(find("MEB-V", 2, 1)) << allKeys;

    // Channel 1: the whole bolus, then the one its stop cut short, with what it delivered.
    const double total = value("MEBTV", 1);
    const double whole = value("MEB-V", 1, 1);
    const double cutShort = value("MEB-V", 1, 2);
    EXPECT_NEAR(whole, 5, 0.2) << allKeys;
    EXPECT_GT(cutShort, 0) << allKeys;
    EXPECT_LT(cutShort, 3.5) << allKeys;
    EXPECT_FALSE(find("MEB-V", 1, 3)) << allKeys;
    if (f.out.contains("Note: channel 1 stopped: volume reached")) {
        EXPECT_GE(total, 8) << allKeys;
        EXPECT_GT(cutShort, 1) << allKeys;
    }
    // What was not bolus is basal flow: a few tenths of a millilitre in about two and a half
    // minutes, not the 3 ml that made a rate seven times the pump's. The rate spreads it over the
    // whole run, boluses included, during which the simulated pump gives no basal flow: it reads
    // at most the pump's rate.
    EXPECT_LT(total - whole - cutShort, 0.8) << allKeys;
    const double basal = value("MEBFR", 1);
    EXPECT_GT(basal, 0) << allKeys;
    EXPECT_LT(basal, 10.5) << "total " << total << ", boluses " << whole << " and " << cutShort << "\n" << allKeys;
    // The basal rates of both channels are judged alike.
    const auto basal1 = find("MEBFR", 1);
    const auto basal2 = find("MEBFR", 2);
    ASSERT_TRUE(basal1 && basal2) << allKeys;
    EXPECT_EQ(basal1->Status(), basal2->Status()) << allKeys;
}
