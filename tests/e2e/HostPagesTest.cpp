// The host window's pages with the real plug-in, clicked and typed offscreen as a lab user does:
// each test type's configuration editor and limit view, the plug-in's preferences page, and the
// detailed result page of a document whose result was taken against the simulated analyzers.
// What the pages change is looked for where it is kept: in the saved document, opened again, and
// in the registry file. Screenshots of every page in build/screenshots/e2e/.
#include "graph/ui/XGraph.h"
#include "host/ILimit.h"
#include "host/ILimitData.h"
#include "host/IPlugIn.h"
#include "host/IResultData.h"
#include "host/ISetup.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/LimitView.h"
#include "orvex/HostSetup.h"
#include "orvex/MainWindow.h"
#include "orvex/TestDocument.h"
#include "platform/automation/Runtime.h"
#include "platform/grid/GridControl.h"
#include "platform/listview/CheckList.h"
#include "platform/listview/ListRow.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "platform/registry/RegistryKey.h"
#include "plugin/config/ConfigFrame.h"
#include "plugin/editors/EditorTextBox.h"
#include "plugin/editors/XConfigPage.h"
#include "plugin/editors/XConfigOcclusion.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/shell/XPlugInPrefs.h"
#include "plugin/views/XDetailedResultPage.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/HostProgram.h"
#include "tests/support/LoadedPlugIn.h"
#include "tests/support/ReportText.h"
#include "tests/support/Screenshot.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/SimulatorSuite.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using orvex::app::MainWindow;
using orvex::app::TestDocument;

namespace {

// Simulated seconds per real second for the runs that make the stored results.
constexpr double kScale = 60;
const char* const kSettingsKey = "Software\\Brenk\\Orvex\\Quelo4\\Settings";

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The plug-in, loaded into this process through its class factory as the program loads it.
std::shared_ptr<orvex::IPlugIn> plugIn() {
    return orvex::test::loadedPlugIn();
}

// Where two texts first part: the line of each.
QString firstDifference(const QByteArray& a, const QByteArray& b) {
    const QList<QByteArray> x = a.split('\n'), y = b.split('\n');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i)
        if (x.value(i) != y.value(i))
            return QStringLiteral("line %1:\n- %2\n+ %3")
                .arg(i + 1)
                .arg(QString::fromUtf8(x.value(i).left(300)), QString::fromUtf8(y.value(i).left(300)));
    return QStringLiteral("(the same)");
}

QStringList rowsOf(const std::shared_ptr<orvex::ITestElement>& element) {
    const auto cfg = std::dynamic_pointer_cast<OrvexQuelo4::ConfigFrame>(element->Configuration());
    return cfg ? OrvexQuelo4::ConfigFrame::textsOf(cfg->GridDetails()) : QStringList();
}

// The limit of that key in the element's first standard, none without one.
std::shared_ptr<orvex::ILimit> limitOf(const std::shared_ptr<orvex::ITestElement>& element,
                                       const QString& key) {
    const auto limits = element->Limits();
    const auto standards = limits ? limits->Standards() : nullptr;
    if (!standards || standards->Items().empty()) return nullptr;
    for (const auto& l : standards->Items().front()->Limits())
        if (l->Key() == key) return l;
    return nullptr;
}

void clickToolbar(MainWindow& window, const char* action) {
    auto* bar = window.findChild<QToolBar*>("hostToolbar");
    QAction* a = window.findChild<QAction*>(action);
    ASSERT_TRUE(bar && a) << action;
    QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
}

void clickRow(MainWindow& window, int row) {
    QListWidget* list = window.elementList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

template <class Page> Page* pageOf(MainWindow& window) {
    return window.pageArea()->findChild<Page*>();
}

// The window's own services as the program sets them up on a desktop, with a registry file of
// the test's own; message boxes are recorded and answered with their default button.
class HostPages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        m_savedRegistry = qgetenv("ORVEX_REGISTRY");
        qputenv("ORVEX_REGISTRY", dir.filePath("registry.ini").toUtf8());
        ASSERT_TRUE(plugIn()) << "the plug-in cannot be loaded";
        OrvexQuelo4::MUtils::resetRunStateForTest();
        // The preferences as this test's registry holds them.
        plugIn()->Setup()->RegLoad(0, QString());
        services = std::make_unique<orvex::app::HostSetup>(orvex::app::HostSetup::Mode::Desktop);
    }
    void TearDown() override {
        services.reset();
        qputenv("ORVEX_REGISTRY", m_savedRegistry);
    }

    // A window on a document of one element of the type at its defaults, as `orvex new` makes it.
    std::unique_ptr<MainWindow> windowWith(TestDocument& doc, long testId) {
        QString error;
        EXPECT_TRUE(doc.addTest(testId, 0, QString(), error)) << error.toStdString();
        auto window = std::make_unique<MainWindow>(plugIn(), doc);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        clickRow(*window, 0);
        return window;
    }

    std::unique_ptr<TestDocument> reopen(const QString& path) {
        auto doc = std::make_unique<TestDocument>(plugIn());
        QString error;
        EXPECT_TRUE(doc->load(path, error)) << error.toStdString();
        return doc;
    }

    // The first limit row whose expression takes its values as percentages of the preset; when
    // none does by default, the user picks the percentage expression for the first row.
    static int percentRow(orvex::LimitView& view) {
        QTableWidget* table = view.table();
        for (int r = 0; r < table->rowCount(); ++r)
            if (const auto* item = table->item(r, orvex::LimitView::ColExpression); item && item->text().contains('%'))
                return r;
        for (int r = 0; r < table->rowCount(); ++r)
            if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(r, orvex::LimitView::ColExpression));
                box && box->currentText().contains('%'))
                return r;
        auto* box = qobject_cast<QComboBox*>(table->cellWidget(0, orvex::LimitView::ColExpression));
        EXPECT_TRUE(box);
        if (box) box->setCurrentText("X+(X*Y%)");
        return 0;
    }
    // Types the text into the limit cell as the user does: a click (or a double click) opens its
    // editor, Return ends it.
    static void typeLimit(orvex::LimitView& view, int row, int column, const char* text) {
        QTableWidget* table = view.table();
        const QRect cell = table->visualItemRect(table->item(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        if (!qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor) << "no cell editor";
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return table->item(row, column)->text() == text; }, 5000));
    }

    // The lab's limits in the wrong order (High -30 below Low -25) on the percentage row of the
    // limits page, which the window shows; the row, for what the test types next.
    static int typeLimitsInTheWrongOrder(orvex::LimitView& view) {
        const int row = percentRow(view);
        typeLimit(view, row, orvex::LimitView::ColHigh, "-30");
        typeLimit(view, row, orvex::LimitView::ColLow, "-25");
        return row;
    }

    QTemporaryDir dir;
    std::unique_ptr<orvex::app::HostSetup> services;
    orvex::msgbox::MessageBoxRecorder boxes;

private:
    QByteArray m_savedRegistry;
};

// ------------------------------------------------------------------ configuration

struct ConfigCase {
    long testId;
    const char* name;
    int column;        // the grid column typed into (1 is the row header)
    const char* typed; // what the user types there
    int field;         // the field of the settings row that holds it
};

void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigurationPage : public HostPages, public ::testing::WithParamInterface<ConfigCase> {
protected:
    static void clickCell(XConfigPage* page, int row, int col) {
        orvex::GridControl* g = page->vbalGridDetails();
        g->scrollToItem(g->item(row - 1, col - 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualItemRect(g->item(row - 1, col - 1)).center());
    }
    // A value typed into a cell, ended as the user ends it: Enter where the page steps on with
    // it, else a click on the row's header cell.
    static void typeInto(XConfigPage* page, int col, const QString& text) {
        clickCell(page, 1, col);
        ASSERT_TRUE(page->numberEditor()->isVisible());
        QTest::keyClicks(page->numberEditor(), text);
        clickCell(page, 1, 1);
    }
};

// A value and a channel count changed through the editor's widgets are in the saved document and
// come back when it is opened again; a change that is not saved does not reach the file.
TEST_P(ConfigurationPage, ChangesAreSavedWithTheDocumentAndUnsavedOnesAreNot) {
    const ConfigCase& c = GetParam();
    TestDocument doc(plugIn());
    auto window = windowWith(doc, c.testId);
    ASSERT_EQ(window->currentPage(), MainWindow::Page::Configuration);
    auto* page = pageOf<XConfigPage>(*window);
    ASSERT_TRUE(page) << "no editor page";
    const QString before = rowsOf(doc.elements().front()).value(0);
    ASSERT_FALSE(before.isEmpty());

    typeInto(page, c.column, c.typed);
    // Two channels: the count box takes the keyboard's arrow as the user's choice.
    page->cmbChannel()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(page->cmbChannel(), Qt::Key_Down);
    EXPECT_EQ(page->cmbChannel()->currentText(), "2");
    orvex::test::screenshot(*window, "e2e", QStringLiteral("pages-config-%1").arg(c.name));

    const QString path = dir.filePath("config.xml");
    ASSERT_TRUE(window->saveDocument(path));
    const auto saved = reopen(path);
    ASSERT_EQ(saved->elements().size(), 1u);
    const QStringList rows = rowsOf(saved->elements().front());
    ASSERT_EQ(rows.size(), 2) << rows.join(" | ").toStdString();
    EXPECT_EQ(rows[0].split('#').value(c.field), c.typed) << rows[0].toStdString();
    // The row the count added has the page's defaults, the edited one keeps its other fields.
    QStringList expected = before.split('#');
    expected[c.field] = c.typed;
    EXPECT_EQ(rows[0], expected.join('#'));
    EXPECT_FALSE(window->isModified());

    // Another value, not saved: the file keeps the saved one, and the window knows it has an
    // unsaved change.
    const QByteArray file = readFile(path);
    typeInto(page, c.column, "1");
    EXPECT_EQ(rowsOf(doc.elements().front()).value(0).split('#').value(c.field), "1");
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(readFile(path), file);
    // Closing the window asks first: going back keeps it open with the edit, the file as it was.
    boxes.queueAnswer(orvex::msgbox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_TRUE(boxes.requests().front().text.contains("config.xml"))
        << boxes.requests().front().text.toStdString();
    EXPECT_EQ(readFile(path), file);
    // Opened again from the file: the edit is gone.
    ASSERT_TRUE(window->openDocument(path));
    EXPECT_EQ(rowsOf(doc.elements().front()).value(0), expected.join('#'));
    EXPECT_FALSE(window->isModified());

    // Edited once more and closed with Yes: saved.
    page = pageOf<XConfigPage>(*window);
    ASSERT_TRUE(page);
    typeInto(page, c.column, "1");
    boxes.queueAnswer(orvex::msgbox::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(rowsOf(reopen(path)->elements().front()).value(0).split('#').value(c.field), "1");
}

INSTANTIATE_TEST_SUITE_P(EveryTestType, ConfigurationPage,
                         ::testing::Values(ConfigCase{100, "flow", 2, "250", 0},
                                           ConfigCase{200, "occlusion", 2, "75", 0},
                                           ConfigCase{300, "dualflow", 4, "7", 2},
                                           ConfigCase{400, "pca", 6, "3", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pressure unit picked on an Occlusion test's editor converts its peak-pressure limits: the
// limit view shows them in the new unit, and so does the saved document.
TEST_F(HostPages, AnOcclusionUnitPickedOnTheEditorConvertsTheLimits) {
    TestDocument doc(plugIn());
    auto window = windowWith(doc, 200);
    auto* page = pageOf<XConfigOcclusion>(*window);
    ASSERT_TRUE(page) << "no Occlusion editor";
    ASSERT_EQ(page->cmbPressureUnit()->currentText(), "mmHg");
    auto peak = limitOf(doc.elements().front(), "PKPR");
    ASSERT_TRUE(peak);
    peak->SetValue(0, 750);

    page->cmbPressureUnit()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(page->cmbPressureUnit(), Qt::Key_Down);
    ASSERT_EQ(page->cmbPressureUnit()->currentText(), "kPa");
    EXPECT_TRUE(window->isModified());

    clickToolbar(*window, "limits");
    auto* view = pageOf<orvex::LimitView>(*window);
    ASSERT_TRUE(view);
    // 750 mmHg = 99.99 kPa.
    EXPECT_EQ(view->table()->item(0, orvex::LimitView::ColUnit)->text(), "kPa");
    EXPECT_NEAR(orvex::rt::parseNumber(view->table()->item(0, orvex::LimitView::ColHigh)->text()), 99.99,
                0.01);
    orvex::test::screenshot(*window, "e2e", "pages-limits-occlusion-kpa");

    const QString path = dir.filePath("unit.xml");
    ASSERT_TRUE(window->saveDocument(path));
    const auto saved = reopen(path);
    peak = limitOf(saved->elements().front(), "PKPR");
    ASSERT_TRUE(peak);
    EXPECT_EQ(peak->Unit(), "kPa");
    EXPECT_NEAR(peak->Value(0), 99.99, 0.01);
}

// A test added through the window's "New test" menu starts with the pressure unit chosen in the
// preferences.
TEST_F(HostPages, ATestAddedThroughTheWindowTakesThePreferredPressureUnit) {
    TestDocument doc(plugIn());
    MainWindow window(plugIn(), doc);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    clickToolbar(window, "preferences");
    auto* prefs = pageOf<XPlugInPrefs>(window);
    ASSERT_TRUE(prefs);
    prefs->cboPressureUnit()->setCurrentIndex(2); // psi
    ASSERT_EQ(prefs->cboPressureUnit()->currentText(), "psi");

    // The menu of the toolbar's "New test" button, its Occlusion entry.
    auto* bar = window.findChild<QToolBar*>("hostToolbar");
    ASSERT_TRUE(bar);
    QToolButton* newTest = nullptr;
    for (auto* b : bar->findChildren<QToolButton*>())
        if (b->menu()) newTest = b;
    ASSERT_TRUE(newTest);
    QAction* occlusion = nullptr;
    for (QAction* a : newTest->menu()->actions())
        if (a->data().toLongLong() == 200) occlusion = a;
    ASSERT_TRUE(occlusion);
    occlusion->trigger();

    ASSERT_EQ(doc.elements().size(), 1u);
    ASSERT_EQ(window.currentPage(), MainWindow::Page::Configuration);
    auto* page = pageOf<XConfigOcclusion>(window);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->cmbPressureUnit()->currentText(), "psi");
    const auto peak = limitOf(doc.elements().front(), "PKPR");
    ASSERT_TRUE(peak);
    EXPECT_EQ(peak->Unit(), "psi");
}

// A file that cannot be opened leaves the window as it was: its document, and the page on view.
TEST_F(HostPages, AFileThatCannotBeOpenedLeavesThePageOnView) {
    TestDocument doc(plugIn());
    auto window = windowWith(doc, 100);
    clickToolbar(*window, "limits");
    ASSERT_EQ(window->currentPage(), MainWindow::Page::Limits);
    QFile bad(dir.filePath("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<TestDocument Version=\"1\"><TestElement");
    bad.close();

    EXPECT_FALSE(window->openDocument(bad.fileName()));
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(doc.elements().size(), 1u);
    EXPECT_EQ(window->currentPage(), MainWindow::Page::Limits);
    EXPECT_TRUE(pageOf<orvex::LimitView>(*window));
}

// ------------------------------------------------------------------ limits

struct LimitCase {
    long testId;
    const char* name;
    const char* high; // typed into the first measurement's high value
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class LimitsPage : public HostPages, public ::testing::WithParamInterface<LimitCase> {};

// A limit changed in the limit view is in the saved document and comes back with it.
TEST_P(LimitsPage, AChangedLimitIsKeptWithTheDocument) {
    const LimitCase& c = GetParam();
    TestDocument doc(plugIn());
    auto window = windowWith(doc, c.testId);
    clickToolbar(*window, "limits");
    ASSERT_EQ(window->currentPage(), MainWindow::Page::Limits);
    auto* view = pageOf<orvex::LimitView>(*window);
    ASSERT_TRUE(view) << "no limit view";
    QTableWidget* table = view->table();
    ASSERT_GT(table->rowCount(), 0);
    const QString caption = table->item(0, orvex::LimitView::ColCaption)->text();

    // A click on the cell opens its editor with the text selected; the typed text replaces
    // it, Enter takes it (the delegate hands the text over once the key event has returned).
    ASSERT_NO_FATAL_FAILURE(typeLimit(*view, 0, orvex::LimitView::ColHigh, c.high));
    EXPECT_EQ(table->item(0, orvex::LimitView::ColHigh)->text(), c.high);
    EXPECT_TRUE(window->isModified());
    orvex::test::screenshot(*window, "e2e", QStringLiteral("pages-limits-%1").arg(c.name));

    // The key of the edited row: the limit that now has the typed value.
    QString key;
    for (const auto& l : doc.elements().front()->Limits()->Standards()->Items().front()->Limits())
        if (l->HasValue(0) && orvex::rt::singleText(l->Value(0)) == c.high) key = l->Key();
    ASSERT_FALSE(key.isEmpty()) << caption.toStdString();

    // A second standard, named in the view's field and added with its button: it starts with the
    // plug-in's default limits of the test type.
    const size_t defaults = doc.elements().front()->Limits()->Standards()->Items().front()->Limits().size();
    view->newStandardName()->setFocus();
    QTest::keyClicks(view->newStandardName(), "Lab");
    QTest::mouseClick(view->addStandardButton(), Qt::LeftButton);
    EXPECT_TRUE(view->standardChoice()->currentText().startsWith("Lab"))
        << view->standardChoice()->currentText().toStdString();

    const QString path = dir.filePath("limits.xml");
    ASSERT_TRUE(window->saveDocument(path));
    const auto saved = reopen(path);
    const auto limit = limitOf(saved->elements().front(), key);
    ASSERT_TRUE(limit) << key.toStdString();
    EXPECT_EQ(orvex::rt::singleText(limit->Value(0)), c.high);
    const auto standards = saved->elements().front()->Limits()->Standards()->Items();
    ASSERT_EQ(standards.size(), 2u);
    EXPECT_EQ(standards[1]->AlphaName(), "Lab");
    EXPECT_EQ(standards[1]->Limits().size(), defaults);

    // Opened again in the window: the view shows it.
    ASSERT_TRUE(window->openDocument(path));
    clickRow(*window, 0);
    clickToolbar(*window, "limits");
    view = pageOf<orvex::LimitView>(*window);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->table()->item(0, orvex::LimitView::ColHigh)->text(), c.high);
}

INSTANTIATE_TEST_SUITE_P(EveryTestType, LimitsPage,
                         ::testing::Values(LimitCase{100, "flow", "512.5"},
                                           LimitCase{200, "occlusion", "321"},
                                           LimitCase{300, "dualflow", "12.25"}, LimitCase{400, "pca", "9.5"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Limits in the wrong order, typed as the lab typed them (High -30, Low -25 of a measurement
// whose sides are percentages of the preset): the page says so when the user leaves it, in the
// words `orvex run` refuses such a document with, and not again when nothing is wrong.
TEST_F(HostPages, LimitsInTheWrongOrderAreNamedWhenThePageIsLeft) {
    TestDocument doc(plugIn());
    auto window = windowWith(doc, 100);
    clickToolbar(*window, "limits");
    auto* view = pageOf<orvex::LimitView>(*window);
    ASSERT_TRUE(view);
    const int row = typeLimitsInTheWrongOrder(*view);
    orvex::test::screenshot(*window, "e2e", "pages-limits-wrong-order");
    const int before = boxes.requests().size();
    clickToolbar(*window, "configuration");
    EXPECT_EQ(window->currentPage(), MainWindow::Page::Configuration);
    ASSERT_EQ(boxes.requests().size(), before + 1);
    const QString said = boxes.requests().back().text;
    EXPECT_TRUE(said.contains(QRegularExpression(
        "element 1 \\(.+\\) cannot be run: the limit .+ of the standard .+ has High -30 below Low -25 "
        "\\(Expression \".*%.*\"\\): every measurement would fail it; give it a High above its Low")))
        << said.toStdString();

    // In the right order, the page is left without a word.
    clickToolbar(*window, "limits");
    view = pageOf<orvex::LimitView>(*window);
    ASSERT_TRUE(view);
    typeLimit(*view, row, orvex::LimitView::ColLow, "-35");
    const int after = boxes.requests().size();
    clickToolbar(*window, "configuration");
    EXPECT_EQ(boxes.requests().size(), after);
}

// Run with limits in the wrong order starts no test: clicked on the limits page, whose box as it
// is left says why (once), or on another page, where the Run says it itself. No test window
// opens, the element keeps its result, and the user stays on the page to mend the limits.
TEST_F(HostPages, ARunThatItsLimitsForbidStartsNoTest) {
    for (const bool onTheLimitsPage : {true, false}) {
        SCOPED_TRACE(onTheLimitsPage ? "Run on the limits page" : "Run on the configuration page");
        TestDocument doc(plugIn());
        auto window = windowWith(doc, 100);
        clickToolbar(*window, "limits");
        auto* view = pageOf<orvex::LimitView>(*window);
        ASSERT_TRUE(view);
        typeLimitsInTheWrongOrder(*view);
        const MainWindow::Page page = onTheLimitsPage ? MainWindow::Page::Limits : MainWindow::Page::Configuration;
        if (!onTheLimitsPage) clickToolbar(*window, "configuration");
        const int before = boxes.requests().size();
        // The element's judgement (none before any run).
        const auto judged = [&doc] {
            const auto result = doc.elements().at(0)->Result();
            return result ? result->Status() : -1L;
        };
        const long status = judged();
        // A test window (or any window of a run's start) that opens is noted and closed, so that
        // a run that starts does not hold the test.
        QStringList opened;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal) return;
            opened << modal->metaObject()->className();
            modal->reject();
        });
        watch.start(20);
        clickToolbar(*window, "run");
        watch.stop();
        EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
        EXPECT_EQ(window->currentPage(), page);
        EXPECT_EQ(judged(), status);
        ASSERT_EQ(boxes.requests().size(), before + 1);
        EXPECT_TRUE(boxes.requests().back().text.contains("element 1 (Flow test) cannot be run: "))
            << boxes.requests().back().text.toStdString();
    }
}

// ------------------------------------------------------------------ preferences

QString registryValue(const char* name) {
    orvex::RegistryKey key;
    if (!key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, QString::fromLatin1(kSettingsKey))) return {};
    return key.GetValue(QString::fromLatin1(name)).toString();
}

// The pressure unit and the PCA pre-trigger time changed on the preferences page are in the
// registry as the user left them once the page is left, and the page shows them when it is
// opened again.
TEST_F(HostPages, PreferencesAreStoredInTheRegistryAndReadBack) {
    // One trumpet-curve preset, as an installed system has: without any, the page leaves the
    // unit and the pre-trigger time unshown.
    {
        orvex::RegistryKey preset;
        const QString key = "Software\\Brenk\\Orvex\\Quelo4\\TrumpetCurveSettings\\1";
        ASSERT_TRUE(preset.CreateKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, key));
        preset.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE, key);
        preset.SetValue("Name", orvex::Variant(QStringLiteral("Standard")));
        preset.SetValue("Description", orvex::Variant(QString()));
        preset.SetValue("TimeUnit", orvex::Variant(1));
        preset.SetValue("TimeSpans", orvex::Variant(QStringLiteral("2,5,11,19,31")));
        plugIn()->Setup()->RegLoad(0, QString());
    }
    TestDocument doc(plugIn());
    MainWindow window(plugIn(), doc);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    clickToolbar(window, "preferences");
    ASSERT_EQ(window.currentPage(), MainWindow::Page::Preferences);
    auto* page = pageOf<XPlugInPrefs>(window);
    ASSERT_TRUE(page) << "no preferences page";

    page->cboPressureUnit()->setFocus(Qt::MouseFocusReason);
    page->cboPressureUnit()->setCurrentIndex(0);
    QTest::keyClick(page->cboPressureUnit(), Qt::Key_Down);
    EXPECT_EQ(page->cboPressureUnit()->currentText(), "kPa");
    page->txtPTT()->setFocus(Qt::MouseFocusReason);
    page->txtPTT()->selectAll();
    QTest::keyClicks(page->txtPTT(), "45");
    EXPECT_EQ(page->txtPTT()->text(), "45");
    QApplication::processEvents();
    orvex::test::screenshot(window, "e2e", "pages-preferences");

    // Saved when the user leaves the page; opened again, it reads them back.
    clickToolbar(window, "configuration");
    EXPECT_EQ(registryValue("PressureUnit"), "2");
    EXPECT_EQ(registryValue("PCAPreTriggTime"), "45");
    EXPECT_TRUE(boxes.requests().isEmpty());
    clickToolbar(window, "preferences");
    page = pageOf<XPlugInPrefs>(window);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->cboPressureUnit()->currentText(), "kPa");
    EXPECT_EQ(page->txtPTT()->text(), "45");
}

// A trumpet-curve preset added on the preferences page keeps its place while the user names it
// and gives it its spans, and is in the registry once applied and the page is left.
TEST_F(HostPages, ANewTrumpetCurvePresetIsKeptAndStored) {
    TestDocument doc(plugIn());
    MainWindow window(plugIn(), doc);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    clickToolbar(window, "preferences");
    auto* page = pageOf<XPlugInPrefs>(window);
    ASSERT_TRUE(page) << "no preferences page";
    const int before = page->lvw()->rowCount();

    auto* add = qobject_cast<QToolButton*>(page->tbrTCTimeSpans()->widgetForAction(page->button("add")));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(page->lvw()->rowCount(), before + 1);
    page->txtTCName()->setFocus();
    QTest::keyClick(page->txtTCName(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(page->txtTCName(), "Quick");
    page->txtTCTimeSpan()->setFocus();
    QTest::keyClicks(page->txtTCTimeSpan(), "2,5");
    QApplication::processEvents();
    ASSERT_TRUE(page->cmdApply()->isEnabled());
    QTest::mouseClick(page->cmdApply(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(page->lvw()->rowCount(), before + 1);
    EXPECT_TRUE(boxes.requests().isEmpty()) << boxes.requests().value(0).text.toStdString();
    orvex::test::screenshot(window, "e2e", "pages-preferences-preset");

    clickToolbar(window, "configuration");
    orvex::RegistryKey key;
    ASSERT_TRUE(key.OpenKey(orvex::RegistryRoot::HKEY_LOCAL_MACHINE,
                            "Software\\Brenk\\Orvex\\Quelo4\\TrumpetCurveSettings"));
    QStringList names;
    for (int i = 1; i <= key.SubKeyCount(); ++i)
        names << key.SubKey(i).GetValue("Name").toString();
    EXPECT_TRUE(names.contains("Quick")) << names.join(", ").toStdString();
    clickToolbar(window, "preferences");
    page = pageOf<XPlugInPrefs>(window);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lvw()->rowCount(), before + 1);
}

// ------------------------------------------------------------------ results

struct ResultCase {
    long testId;
    const char* name;
    QStringList make; // `orvex new` arguments after the type
    QStringList run;  // `orvex run` arguments after the ports and channels
    int channels;
};

void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.name;
}

using Finished = orvex::test::ProgramRun;

// The program as a process, with the test's registry (the simulator's ports) and clock.
Finished runOrvex(const QStringList& arguments) {
    QProcessEnvironment environment;
    environment.insert("ORVEX_TIME_SCALE", QString::number(kScale));
    return orvex::test::runHostProgram(arguments, environment);
}

class ResultPage : public orvex::test::SimulatorSuite<HostPages>,
                   public ::testing::WithParamInterface<ResultCase> {
protected:
    static void SetUpTestSuite() {
        qputenv("ORVEX_TIME_SCALE", QByteArray::number(kScale));
        notStarted = tryStartAnalyzers(1, kScale, {"--noise", "1", "--pca-bolus-volume", "0.5"});
    }
    void SetUp() override {
        ASSERT_TRUE(notStarted.isEmpty()) << notStarted.toStdString();
        // The simulator's registry holds its ports: the runs and this process use it.
        HostPages::SetUp();
        qputenv("ORVEX_REGISTRY", analyzers->simulator().registryPath().toUtf8());
    }

    static inline QString notStarted;
};

// A document whose element ran against the analyzers opens in the window with its judgement in
// the list, and its detailed result page shows every channel's graphs with the first in front.
TEST_P(ResultPage, AStoredResultOpensOnItsDetailedResultPage) {
    const ResultCase& c = GetParam();
    const int port = analyzers->comPorts().value(0);
    const QString path = dir.filePath(QStringLiteral("%1.xml").arg(c.name));
    const Finished made =
        runOrvex(QStringList{"new", "--type", QString::number(c.testId)} + c.make + QStringList{"-o", path});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    QStringList channels;
    for (int n = 1; n <= c.channels; ++n)
        channels << QStringLiteral("%1:%2=%2").arg(port).arg(n);
    const Finished run = runOrvex(
        QStringList{"run", path, "--ports", QString::number(port), "--channels", channels.join(',')} + c.run);
    ASSERT_TRUE(readFile(path).contains("ResultItem")) << run.out.toStdString() << run.err.toStdString();

    TestDocument doc(plugIn());
    MainWindow window(plugIn(), doc);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.openDocument(path));
    ASSERT_EQ(window.elementList()->count(), 1);
    EXPECT_TRUE(
        window.elementList()->item(0)->text().contains(QRegularExpression("\\[(Passed|Failed|Aborted)\\]")))
        << window.elementList()->item(0)->text().toStdString();
    clickRow(window, 0);
    clickToolbar(window, "result");
    ASSERT_EQ(window.currentPage(), MainWindow::Page::Result);
    auto* page = pageOf<OrvexQuelo4::XDetailedResultPage>(window);
    ASSERT_TRUE(page) << "no detailed result page";
    EXPECT_TRUE(page->isVisible());
    EXPECT_GE(page->lvwMenu()->rowCount(), c.channels);
    EXPECT_EQ(page->frontControl(), static_cast<QWidget*>(page->xgrGraph()));
    orvex::test::screenshot(window, "e2e", QStringLiteral("pages-result-%1").arg(c.name));
    // Only looked at: nothing to save, and a save would write the file as it was.
    if (window.isModified()) {
        const QString looked = dir.filePath("looked.xml");
        EXPECT_TRUE(window.saveDocument(looked));
        ADD_FAILURE() << "looking at the result changed the document:\n"
                      << firstDifference(readFile(path), readFile(looked)).toStdString();
    }
    EXPECT_FALSE(window.windowTitle().contains('*')) << window.windowTitle().toStdString();

    // The first graph taken out of the report with the space bar: kept with the document.
    orvex::ListRow* first = page->lvwMenu()->rowAt(1);
    ASSERT_TRUE(first && first->checked());
    page->lvwMenu()->setFocus(Qt::MouseFocusReason);
    page->lvwMenu()->setSelectedRow(first);
    QTest::keyClick(page->lvwMenu(), Qt::Key_Space);
    ASSERT_FALSE(first->checked());
    EXPECT_TRUE(window.isModified());
    const QString again = dir.filePath("again.xml");
    ASSERT_TRUE(window.saveDocument(again));
    ASSERT_TRUE(window.openDocument(again));
    clickToolbar(window, "result");
    page = pageOf<OrvexQuelo4::XDetailedResultPage>(window);
    ASSERT_TRUE(page);
    ASSERT_GE(page->lvwMenu()->rowCount(), 1);
    EXPECT_FALSE(page->lvwMenu()->rowAt(1)->checked());
    if (page->lvwMenu()->rowCount() > 1) {
        EXPECT_TRUE(page->lvwMenu()->rowAt(2)->checked());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryTestType, ResultPage,
    ::testing::Values(
        // 600 ml/h until 1 ml: six simulated minutes.
        ResultCase{100, "flow", {"--channels", "2", "--row", "600#1#0#00:00:00"}, {}, 2},
        // Two demands twenty seconds apart: the second bolus falls into the lockout and stops it.
        ResultCase{400, "pca", {}, {"--trigger", "10,30"}, 1},
        // 100 ml/h against a closed line: the analyzer's pressure limit within a simulated minute.
        ResultCase{200, "occlusion", {"--channels", "2", "--row", "100"}, {}, 2},
        // Stopped at three simulated minutes by the time limit.
        ResultCase{300, "dualflow", {"--channels", "2", "--row", "600#600#1#1#1#00:03:00"}, {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
