// The limit data on screen and on paper: the host's limit editor in the limit data's dialog for an
// occlusion test (offscreen, screenshot under build/screenshots/plugin/), and a channel's result
// rows printed through the host report writer with no, one and two standards (PDF, page PNG).
#include "host/BaseTestElement.h"
#include "host/CallBack.h"
#include "host/HostTranslator.h"
#include "host/IStandards.h"
#include "host/LimitView.h"
#include "host/Report.h"
#include "plugin/foundation/CLimitData.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/foundation/MUtils.h"
#include "tests/plugin/LimitsFixtures.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace limitstest;
namespace MUtils = OrvexQuelo4::MUtils;

namespace {

// Registration happens while the namespace's constants are initialised, so the application
// environment is known to GoogleTest before any test runs. GoogleTest owns the object from then
// on, and nothing here may delete it.
const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

// Wires a test element, its configuration and its limit data together without a host. The members
// are created before the constructor body runs, although they are declared below it. The
// configuration stays reachable so that a test can read back the unit written to it.
struct TestWithLimits {
    explicit TestWithLimits(long testId, int pressureUnit = 1) {
        element->Initialize(QStringLiteral("Quelo4"), testId, testId);
        element->SetConfiguration(configuration = std::make_shared<UnitConfiguration>(pressureUnit));
        element->SetLimits(limits);
        // Comes last, so the element already has its test id, configuration and limits when the
        // limit data receives it.
        limits->Initialize(element);
    }
    std::shared_ptr<orvex::BaseTestElement> element = std::make_shared<orvex::BaseTestElement>();
    std::shared_ptr<UnitConfiguration> configuration;
    std::shared_ptr<CLimitData> limits = std::make_shared<CLimitData>();
};

// Searches one standard's limits by key, with the standard given by its position in creation
// order. The index is not checked, and the result is null when the standard has no such limit,
// while the callers dereference it directly.
std::shared_ptr<orvex::ILimit> peakPressure(const std::shared_ptr<CLimitData>& limits, int standard) {
    for (const auto& l : limits->Standards()->Items()[static_cast<size_t>(standard)]->Limits())
        if (l->Key() == QLatin1String("PKPR")) return l;
    return nullptr;
}

} // namespace

TEST(LimitEditor, OcclusionEditorWritesThePressureUnitBack) {
    orvex::LimitView::registerClass();
    TestWithLimits test(200, 1);
    test.limits->CreateStandard(QStringLiteral("ISO"), QStringLiteral("IEC 60601-2-24"));
    test.limits->CreateStandard(QStringLiteral("House"), QStringLiteral("House rule"));
    // Both standards start at 300, so a converted value can later be told apart from one that was
    // only relabelled.
    peakPressure(test.limits, 0)->SetValue(0, 300);
    peakPressure(test.limits, 1)->SetValue(0, 300);

    auto dialog = test.limits->CreateDialog();
    ASSERT_TRUE(dialog);
    auto callBack = std::make_shared<orvex::CallBack>();
    dialog->SetCallBack(callBack);
    QWidget host;
    host.resize(720, 260);
    dialog->Dock(&host);
    auto* view = dynamic_cast<orvex::LimitView*>(test.limits->limitView());
    ASSERT_TRUE(view);
    view->resize(720, 260);
    host.show();
    // The key events below need a shown window with a focusable table, so the test stops here if
    // the window never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    QTableWidget* table = view->table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, orvex::LimitView::ColCaption)->text(), "Peak pressure");
    EXPECT_EQ(table->item(1, orvex::LimitView::ColCaption)->text(), "Time of Peak");
    EXPECT_EQ(table->item(0, orvex::LimitView::ColUnit)->text(), "mmHg");
    EXPECT_EQ(table->item(0, orvex::LimitView::ColHigh)->text(), "300");

    // The user types "kPa" into the peak pressure's unit cell.
    table->setFocus();
    // Row 0 is the peak pressure, as the captions checked above establish. F2 opens the cell's
    // editor, which then exists as a line edit under the table's viewport.
    table->setCurrentCell(0, orvex::LimitView::ColUnit);
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // Selecting the old text makes the typed unit replace "mmHg" instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("kPa"));
    QTest::keyClick(editor, Qt::Key_Return);

    // The table takes the edit once the editor has closed.
    QTRY_COMPARE(test.configuration->unit, 2);
    // The unit reaches the configuration and the edited standard by the same edit, so no further
    // waiting is needed for this one.
    EXPECT_EQ(peakPressure(test.limits, 0)->Unit(), "kPa");
    // The other standard follows once the edit has returned.
    QTRY_COMPARE(peakPressure(test.limits, 1)->Unit(), QStringLiteral("kPa"));
    // The two standards are treated differently. The one not being edited keeps its physical
    // pressure, so 300 mmHg becomes about 39.997 kPa, while the edited one keeps the number 300
    // and only changes its unit. The cast matters because the comparison is exact and the stored
    // value is a float.
    EXPECT_EQ(peakPressure(test.limits, 1)->Value(0), static_cast<float>(300 * 0.1333224));
    EXPECT_EQ(peakPressure(test.limits, 0)->Value(0), 300.0f);
    EXPECT_EQ(table->item(0, orvex::LimitView::ColUnit)->text(), "kPa");
    orvex::test::screenshot(host, "plugin", "limit-editor-occlusion");

    // The host unloads the dialog; the limit data lets it go and keeps its standards.
    dialog->Unload();
    EXPECT_EQ(test.limits->dialog(), nullptr);
    EXPECT_EQ(test.limits->limitView(), nullptr);
    // With dialog and view gone, a unit change must still reach the standards themselves, here
    // taking the second one from kPa to psi.
    test.limits->RefreshLimits(3);
    EXPECT_EQ(peakPressure(test.limits, 1)->Unit(), "psi");
}

TEST(LimitEditor, FlowEditorListsTheFlowMeasurements) {
    orvex::LimitView::registerClass();
    TestWithLimits test(100);
    test.limits->CreateStandard(QStringLiteral("ISO"), QStringLiteral("ISO"));
    auto dialog = test.limits->CreateDialog();
    ASSERT_TRUE(dialog);
    auto* view = dynamic_cast<orvex::LimitView*>(test.limits->limitView());
    ASSERT_TRUE(view);
    QStringList captions;
    for (int r = 0; r < view->table()->rowCount(); ++r)
        captions << view->table()->item(r, orvex::LimitView::ColCaption)->text();
    // Comparing whole lists checks the row order as well as the captions, and fails on an extra
    // row.
    EXPECT_EQ(captions, (QStringList{"Average flow", "Min instant flow", "Max instant flow", "Volume"}));
    // A second dialog replaces the first.
    auto second = test.limits->CreateDialog();
    // The first dialog is still held by this test, so its address cannot be reused and the
    // comparison is meaningful.
    EXPECT_NE(second, dialog);
    // Unloading the replaced dialog must not clear the limit data's pointer to its successor; only
    // unloading the current one does.
    dialog->Unload();
    EXPECT_TRUE(test.limits->dialog());
    second->Unload();
    EXPECT_EQ(test.limits->dialog(), nullptr);
}

TEST(LimitsReport, ChannelRowsWithNoOneAndTwoStandards) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("limits.pdf");

    // Builds the table body for one channel. It receives the report but no limits, so the
    // standards shown in the rows come from the state left by the preceding PrintReport call.
    auto channelRows = [](const std::shared_ptr<orvex::IReport>& report) {
        struct Row {
            const char* key;
            const char* description;
            orvex::Variant value;
            float preset;
            const char* unit;
            const char* format;
        } rows[] = {
            {"CHNAME1Pump A", "Pump A", "Pump A", 0, "", ""},
            {"MAVGFR1Pump A", "   Average flow", 499.87f, 500, "ml/h", "# ##0.00"},
            {"MIFR1Pump A", "   Min instant flow", 480.5f, 500, "ml/h", "# ##0.00"},
            {"MAFR1Pump A", "   Max instant flow", 520.25f, 500, "ml/h", "# ##0.00"},
            {"VOL1Pump A", "   Volume", 19.95f, 20, "ml", "# ##0.00"},
        };
        QString body;
        for (const auto& r : rows) {
            auto m = std::make_shared<CMeasurement>();
            m->Initialize(QString::fromLatin1(r.key), QString::fromLatin1(r.description),
                          QString::fromLatin1(r.unit), 1);
            m->setValue(r.value);
            m->setValueFormat(QString::fromLatin1(r.format));
            // A preset of 0 marks a row without one, as in the channel name row, whose value is
            // text.
            if (r.preset != 0) m->setPresetValue(r.preset);
            body += m->CreateReportBody(report);
        }
        return body;
    };

    {
        auto report = std::make_shared<orvex::Report>(pdf, 2, 0);
        // The six columns after the first share the width left beside 2240. One is widened by 200
        // and another narrowed by 200, so their sum stays 6 * w. What the integer division drops
        // goes into rest: a width of 10000 gives w = 1293 and rest = 2.
        const long w = (report->PageWidth(7) - 2240) / 6;
        const long rest = report->PageWidth(7) - (6 * w + 2240);
        const QString format = QStringLiteral("<+560|<_2240|>_%1|>_%2|>_%3|>_%1|>_%1|>_%1|<+!%4|<+560;")
                                   .arg(w)
                                   .arg(w + 200)
                                   .arg(w - 200)
                                   .arg(rest);
        // The preset stands before the measured value, which is why the expected texts below read
        // "500.00 499.87".
        const QString header = QStringLiteral("|{\\i\\b Result:}|{\\i\\b Preset Value}|{\\i\\b "
                                              "Measurement}|{\\i\\b Unit}|{\\i\\b High Limit}|{\\i\\b Low "
                                              "Limit}|{\\i\\b Standard};");

        TestWithLimits none(100);
        TestWithLimits one(100);
        one.limits->CreateStandard(QStringLiteral("ISO"), QStringLiteral("ISO 25"));
        TestWithLimits two(100);
        two.limits->CreateStandard(QStringLiteral("ISO"), QStringLiteral("ISO 25"));
        auto house = two.limits->CreateStandard(QStringLiteral("House"), QStringLiteral("House 10"));
        for (const auto& l : house->Limits()) {
            // Only sides that already have a limit are changed, so a minimum flow keeps just its
            // low limit and the volume stays without any.
            if (l->HasValue(0)) l->SetValue(0, 10);
            if (l->HasValue(1)) l->SetValue(1, -10);
        }

        // In the order the host prints tests: the one printed first leaves its standards behind.
        for (const auto* test : {&two, &none, &one, &two}) {
            // Must precede channelRows, which prints with whatever standards this call leaves.
            // Running the test without standards straight after the one with two shows that the
            // old ones are cleared.
            test->limits->PrintReport(report, nullptr);
            const QString caption = test == &none  ? "No standard"
                                    : test == &one ? "One standard"
                                                   : "Two standards";
            report->AddTable(QStringLiteral("<+560|<!;"), QString(),
                             QStringLiteral("|{\\b %1};").arg(caption));
            report->AddTable(format, header, channelRows(report));
        }
        // The document has to be complete before its text is read back below.
        ASSERT_TRUE(report->finish());
    }

    const QString text = orvex::test::pdfText(pdf);
    // The lookahead splits before each caption without consuming it. The four pieces follow the
    // print order, so index 0 is the first "Two standards" table and the checks use the other
    // three.
    const QStringList sections =
        text.split(QRegularExpression("(?=No standard|One standard|Two standards)"), Qt::SkipEmptyParts);
    ASSERT_EQ(sections.size(), 4) << text.toStdString();
    const QString noStandard = sections[1];
    const QString oneStandard = sections[2];
    const QString twoStandards = sections[3];
    // The line break directly after the unit shows that no limit or standard name was printed.
    EXPECT_TRUE(noStandard.contains("Average flow 500.00 499.87 ml/h\n")) << noStandard.toStdString();
    EXPECT_FALSE(noStandard.contains("625.00")) << noStandard.toStdString();
    EXPECT_FALSE(noStandard.contains("ISO 25"));
    // Limits are percentages of the preset: 500 plus and minus 25 % gives 625 and 375.
    EXPECT_TRUE(oneStandard.contains("Average flow 500.00 499.87 ml/h 625.00 375.00 ISO 25"))
        << oneStandard.toStdString();
    // An empty cell leaves no trace in the extracted text, so a single number stands between unit
    // and name.
    EXPECT_TRUE(oneStandard.contains("Min instant flow 500.00 480.50 ml/h 375.00 ISO 25"));
    EXPECT_TRUE(oneStandard.contains("Max instant flow 500.00 520.25 ml/h 625.00 ISO 25"));
    EXPECT_TRUE(oneStandard.contains("Volume 20.00 19.95 ml ISO 25"));
    EXPECT_FALSE(oneStandard.contains("House"));
    // The second standard gets a line of its own without repeating the measurement; 10 % of 500
    // gives 550 and 450.
    EXPECT_TRUE(
        twoStandards.contains("Average flow 500.00 499.87 ml/h 625.00 375.00 ISO 25\n550.00 450.00 House 10"))
        << twoStandards.toStdString();
    EXPECT_TRUE(twoStandards.contains("ml/h 625.00 ISO 25\n550.00 House 10"));

    // Has to run inside the test, since the temporary directory and the PDF in it are removed when
    // the test returns.
    orvex::test::reportPageShot(pdf, "plugin", "limits-report");
}
