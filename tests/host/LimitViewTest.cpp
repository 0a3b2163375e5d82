/*
 * Drives the limit editor as a user and a plug-in would, and checks what reaches the limit data.
 * The fixture creates the control by its program id, registers four measurements as rows and hands
 * over limit data with one standard. Edits to cells then travel from the table into the Limit
 * objects of the chosen standard and out again as "Change" events on the CallBack. The tests
 * compare those three places: the cells, the shared limits and the recorded events.
 */
#include "host/LimitView.h"
#include "host/CallBack.h"
#include "host/ILimitData.h"
#include "host/Limit.h"
#include "host/Standard.h"
#include "host/Standards.h"
#include "platform/automation/ClassFactory.h"
#include "tests/host/HostStubs.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace orvex;

namespace {
// The limit data as the plug-in gives it to the editor: standards, and new standards on request.
class EditedLimits : public orvex::test::LimitDataStub {
public:
    EditedLimits() : standards(std::make_shared<orvex::Standards>()) {}
    bool HasDialog() const override { return true; }
    std::shared_ptr<IStandards> Standards() const override { return standards; }
    // The new standard is both stored and returned, so the view and the test look at the same
    // object through the shared collection.
    std::shared_ptr<IStandard> CreateStandard(const QString& alpha, const QString& complete) override {
        auto s = std::make_shared<Standard>();
        s->Initialize(alpha, complete, 1);
        standards->Add(s);
        return s;
    }
    std::shared_ptr<orvex::Standards> standards;
};

// Each test starts with the standard ISO, which limits MAVGFR alone; the other three rows have no
// Limit object yet. registerClass has to come before createControl, which finds the class by its
// id.
struct LimitViewFixture : ::testing::Test {
    void SetUp() override {
        LimitView::registerClass();
        widget = ClassFactory::instance().createControl(LimitView::kProgId, &window);
        view = dynamic_cast<LimitView*>(widget);
        ASSERT_TRUE(view);
        auto* asView = dynamic_cast<ILimitView*>(widget);
        ASSERT_TRUE(asView);
        // The choices for the expression column, separated by semicolons. The saved expression
        // X+(X*Y%) is absent from this list in that spelling only if the text here is changed, so
        // keep the two in step.
        const QString ops = "<op>Y;X+Y;X+(X*Y%)</op>";
        asView->AddMeasurement("MAVGFR", "Average flow", "ml/h", ops);
        asView->AddMeasurement("MIFR", "Min instant flow", "ml/h", ops);
        asView->AddMeasurement("VOL", "Volume", "ml", "");
        asView->AddMeasurement("TIMPEAK", "Time of Peak", "hh:mm:ss", "<datatype>4</datatype>");
        auto iso = limits->CreateStandard("ISO", "IEC 60601-2-24");
        auto mavgfr = std::make_shared<Limit>();
        mavgfr->Initialize("MAVGFR", "ml/h", "", "");
        // Index 0 is the high side and index 1 the low side, here as in the cells checked below.
        mavgfr->SetValue(0, 25);
        mavgfr->SetValue(1, -25);
        mavgfr->SetExpression(0, "X+(X*Y%)");
        iso->AddLimit(mavgfr);
        view->SetCallBack(callBack);
        view->Initialize(limits);
        window.resize(700, 300);
        view->resize(700, 300);
        window.show();
    }
    QString cell(int row, int column) const { return view->table()->item(row, column)->text(); }
    // Setting an item's text makes the table signal a change just as typing does, so the view's
    // own handling runs.
    void edit(int row, int column, const QString& text) { view->table()->item(row, column)->setText(text); }

    QWidget window;
    QWidget* widget = nullptr;
    LimitView* view = nullptr;
    std::shared_ptr<EditedLimits> limits = std::make_shared<EditedLimits>();
    std::shared_ptr<CallBack> callBack = std::make_shared<CallBack>();
};
} // namespace

TEST_F(LimitViewFixture, ShowsTheRegisteredMeasurementsWithTheStandardsLimits) {
    EXPECT_EQ(view->standardChoice()->count(), 1);
    EXPECT_EQ(view->standardChoice()->currentText(), "ISO - IEC 60601-2-24");
    ASSERT_EQ(view->table()->rowCount(), 4);
    EXPECT_EQ(cell(0, LimitView::ColCaption), "Average flow");
    EXPECT_EQ(cell(0, LimitView::ColHigh), "25");
    EXPECT_EQ(cell(0, LimitView::ColLow), "-25");
    EXPECT_EQ(cell(1, LimitView::ColHigh), "");
    auto* expression = qobject_cast<QComboBox*>(view->table()->cellWidget(0, LimitView::ColExpression));
    ASSERT_TRUE(expression);
    EXPECT_EQ(expression->currentText(), "X+(X*Y%)");
    // Three entries from the three parts of the operation list; VOL was added without a list and
    // offers a single one.
    EXPECT_EQ(expression->count(), 3);
    auto* plain = qobject_cast<QComboBox*>(view->table()->cellWidget(2, LimitView::ColExpression));
    EXPECT_EQ(plain->count(), 1);

    orvex::test::screenshot(window, "host", "limit-view");
}

TEST_F(LimitViewFixture, EditsWriteTheLimitAndReportTheChange) {
    // The spy starts after the fixture has filled the view, so it counts the edits alone.
    QSignalSpy sent(callBack.get(), &CallBack::EventSent);
    edit(2, LimitView::ColHigh, "30.5"); // VOL has no limit yet: one is made
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), "Change");
    // The event's second argument is a list whose first entry is the changed limit itself, which
    // is why later edits can be checked through the same pointer.
    auto changed = hostArgObject<ILimit>(sent.at(0).at(1).toList().value(0));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->Key(), "VOL");
    EXPECT_FLOAT_EQ(changed->Value(0), 30.5f);
    EXPECT_FALSE(changed->HasValue(1));
    // MAVGFR was there from the start, and the edit added VOL to the same standard.
    EXPECT_EQ(limits->standards->Items()[0]->Limits().size(), 2u);

    edit(2, LimitView::ColHigh, "12,5"); // not a "." number: refused, old value shown
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(cell(2, LimitView::ColHigh), "30.5");
    EXPECT_FLOAT_EQ(changed->Value(0), 30.5f);

    edit(0, LimitView::ColLow, ""); // empty takes the side out of use
    EXPECT_EQ(sent.count(), 2);
    EXPECT_FALSE(limits->standards->Items()[0]->Limits()[0]->HasValue(1));

    edit(3, LimitView::ColHigh, "00:04:00"); // time rows read h:mm:ss
    EXPECT_EQ(sent.count(), 3);
    // Four minutes are stored as 4 * 60 = 240 seconds, while the cell goes on showing the time.
    EXPECT_FLOAT_EQ(hostArgObject<ILimit>(sent.at(2).at(1).toList().value(0))->Value(0), 240.0f);
    EXPECT_EQ(cell(3, LimitView::ColHigh), "00:04:00");

    edit(0, LimitView::ColUnit, "psi");
    EXPECT_EQ(limits->standards->Items()[0]->Limits()[0]->Unit(), "psi");

    // Row 1 has no limit in this standard either, so choosing an expression is enough to make one
    // for MIFR.
    auto* expression = qobject_cast<QComboBox*>(view->table()->cellWidget(1, LimitView::ColExpression));
    expression->setCurrentText("X+Y");
    auto mifr = hostArgObject<ILimit>(sent.last().at(1).toList().value(0));
    EXPECT_EQ(mifr->Key(), "MIFR");
    EXPECT_EQ(mifr->Expression(0), "X+Y");
}

TEST_F(LimitViewFixture, AddsAStandardAndIsReadOnlyWhenLocked) {
    // One typed name serves as both the short and the complete name, hence "Strict - Strict". The
    // new standard is selected at once, and the high cell of row 0 empties because it has no
    // limits.
    QTest::keyClicks(view->newStandardName(), "Strict");
    QTest::mouseClick(view->addStandardButton(), Qt::LeftButton);
    ASSERT_EQ(limits->standards->Count(), 2);
    EXPECT_EQ(view->standardChoice()->count(), 2);
    EXPECT_EQ(view->standardChoice()->currentText(), "Strict - Strict");
    EXPECT_EQ(cell(0, LimitView::ColHigh), "");

    view->SetLocked(true);
    QSignalSpy sent(callBack.get(), &CallBack::EventSent);
    // setText reaches the item from code, where a bar on typing would not stop it, so a locked
    // view has to ignore the change itself: no event and no new limit.
    edit(0, LimitView::ColHigh, "5");
    EXPECT_EQ(sent.count(), 0);
    EXPECT_TRUE(limits->standards->Items()[1]->Limits().empty());
    QTest::keyClicks(view->newStandardName(), "More");
    QTest::mouseClick(view->addStandardButton(), Qt::LeftButton);
    EXPECT_EQ(limits->standards->Count(), 2);
}
