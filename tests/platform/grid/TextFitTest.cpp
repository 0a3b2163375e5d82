// The text-fit check of the test support on small windows whose faults are known: it must name
// each cut or covered text and nothing else.
#include "platform/grid/GridControl.h"
#include "tests/support/TextFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Joins the reports into one string, a line each, so that a test can search it for a fragment and
// a failed check can print it. No reports give an empty string.
QString problemsText(QWidget* w) { return orvex::test::textFitProblems(w).join(QLatin1Char('\n')); }

// The window is already on screen when a test adds its widgets. Qt leaves a child hidden if it is
// made under a visible parent, which is why the tests show their widgets themselves before they
// check. The size of 400x300 is quoted in the expected reports further down, so changing it breaks
// them.
struct Window {
    Window() {
        window.resize(400, 300);
        window.show();
        // EXPECT and not ASSERT: the fatal macros return from the function they stand in, which
        // does not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Owns what the tests create with a plain new: its destructor deletes the child widgets.
    QWidget window;
};

// The window holds two whole controls throughout. Each case adds one known fault, looks for its
// report, and removes what it added, after which the window must report nothing again.
TEST(TextFit, WholeTextsPassAndCutOnesAreNamedWithTheirText) {
    Window w;
    auto* whole = new QLabel(QStringLiteral("Total channels:"), &w.window);
    whole->setGeometry(10, 10, 200, 20);
    auto* ok = new QPushButton(QStringLiteral("OK"), &w.window);
    ok->setGeometry(10, 40, 80, 24);
    EXPECT_TRUE(orvex::test::textFitProblems(&w.window).isEmpty()) << problemsText(&w.window).toStdString();

    // A faulty widget and a fragment its report must contain. Only a fragment is compared, so a
    // case pins down the kind of fault, the widget's name or the quoted text, and leaves the rest
    // of the wording free.
    struct Case {
        const char* what;
        std::function<QWidget*(QWidget*)> make;
        const char* expected;
    };
    // Most faults come from a size too small for the text. The label past its parent is wide
    // enough, but it starts at -40 in its box, so the first 40 pixels of its left-aligned text are
    // clipped.
    const std::vector<Case> cases = {
        {"narrow label", [](QWidget* p) { auto* l = new QLabel(QStringLiteral("Total channels:"), p); l->setObjectName("lblTotal"); l->setGeometry(10, 80, 30, 20); return l; }, "cut: QLabel#lblTotal"},
        {"low label", [](QWidget* p) { auto* l = new QLabel(QStringLiteral("Pressure"), p); l->setGeometry(10, 80, 200, 5); return l; }, "\"Pressure\""},
        {"wrapped label too low", [](QWidget* p) { auto* l = new QLabel(QStringLiteral("Allow fewer channels than configured"), p); l->setWordWrap(true); l->setGeometry(10, 80, 60, 16); return l; }, "cut: QLabel"},
        {"button", [](QWidget* p) { auto* b = new QPushButton(QStringLiteral("Exit Full Screen"), p); b->setGeometry(10, 80, 40, 24); return b; }, "\"Exit Full Screen\""},
        {"check box", [](QWidget* p) { auto* b = new QCheckBox(QStringLiteral("Allow fewer channels"), p); b->setGeometry(10, 80, 50, 20); return b; }, "cut: QCheckBox"},
        {"combo box", [](QWidget* p) { auto* c = new QComboBox(p); c->addItem(QStringLiteral("Overall percentage error")); c->setGeometry(10, 80, 60, 22); return c; }, "cut: QComboBox"},
        {"label past its parent", [](QWidget* p) { auto* box = new QWidget(p); box->setGeometry(10, 80, 50, 30); auto* l = new QLabel(QStringLiteral("Total channels:"), box); l->setGeometry(-40, 0, 100, 20); return box; }, "lies partly outside"},
        // Shortened by the code, with the whole text as a tooltip: the label's size fits, yet a
        // status is read, not hovered.
        {"label elided by the code", [](QWidget* p) {
             // The text is elided to 60 pixels while the label is 200 wide, so measuring the label
             // finds no fault and the ellipsis has to give it away.
             auto* l = new QLabel(p); l->setObjectName("statusText"); l->setGeometry(10, 80, 200, 20);
             l->setText(l->fontMetrics().elidedText(QStringLiteral("Test in progress, press stop to discontinue"), Qt::ElideRight, 60));
             l->setToolTip(QStringLiteral("Test in progress, press stop to discontinue"));
             return l; }, "cut: QLabel#statusText text \"Test in"},
        {"list cell elided by the code without a tooltip", [](QWidget* p) {
             // The column is widened to 250 pixels so that the ellipsis (0x2026) at the end of the
             // text is what gets reported, not a lack of room.
             auto* t = new QTableWidget(1, 1, p); t->setGeometry(10, 80, 300, 80); t->setColumnWidth(0, 250);
             t->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Bolus detected in Lockou") + QChar(0x2026)));
             return t; }, "is elided by the code"},
        {"covered label", [](QWidget* p) {
             // The button is made after the label and therefore lies above it. It spans x 30 to
             // 110 and y 78 to 102, the label x 10 to 160 and y 80 to 100, so the button hides a
             // full-height piece out of the label's text.
             auto* l = new QLabel(QStringLiteral("Total channels:"), p); l->setGeometry(10, 80, 150, 20);
             auto* cover = new QPushButton(QStringLiteral("Display"), p); cover->setObjectName("cover"); cover->setGeometry(30, 78, 80, 24);
             return cover; }, "covered: QLabel text \"Total channels:\" by QPushButton#cover"},
    };
    for (const Case& c : cases) {
        c.make(&w.window);
        // The search goes down through all levels, so a label inside a box is shown as well as the
        // box.
        for (QWidget* child : w.window.findChildren<QWidget*>())
            child->show();
        // Lets pending layout and paint events run, so that the check sees the final geometry.
        QApplication::processEvents();
        const QString text = problemsText(&w.window);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << c.what << ": " << text.toStdString();
        // the covered case adds two widgets: take both away
        const QObjectList kids = w.window.children();
        // Runs over a copy of the child list, because deleting a widget takes it out of its
        // parent's own list. Only direct children are deleted; each takes its own children with
        // it.
        for (QObject* o : kids)
            if (o != whole && o != ok) delete o;
        // A leftover widget could satisfy the next case's search, so the window must be free of
        // reports before going on.
        EXPECT_TRUE(orvex::test::textFitProblems(&w.window).isEmpty()) << c.what << " left " << problemsText(&w.window).toStdString();
    }
}

// Sets the same long text in a narrow cell of both tables: the grid must pass because it offers a
// tooltip, the plain table must fail until its item gets one.
TEST(TextFit, GridCellsAndHeadersAreCheckedAndAnElidedCellWithItsTooltipIsWhole) {
    Window w;
    auto* grid = new orvex::GridControl(&w.window);
    grid->setObjectName("grid");
    grid->setGeometry(0, 0, 400, 100);
    grid->addColumn("a", QStringLiteral("Stop test when time reached[hh:mm]"), 0, 60);
    grid->addColumn("b", QStringLiteral("Rate"), 0, 80);
    grid->setRows(2);
    grid->setCellText(1, 2, QStringLiteral("1.0"));
    grid->setCellText(2, 2, QStringLiteral("Overall percentage error"));
    auto* plain = new QTableWidget(1, 1, &w.window);
    plain->setObjectName("plain");
    plain->setGeometry(0, 120, 400, 100);
    plain->setColumnWidth(0, 60);
    plain->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Overall percentage error")));
    grid->show();
    plain->show();
    QApplication::processEvents();
    const QString text = problemsText(&w.window);
    // Header sections are reported counting from 0, cells counting from 1.
    EXPECT_TRUE(text.contains("section 0") && text.contains("Stop test when time reached")) << text.toStdString();
    // The grid elides a long cell and shows it whole as a tooltip; a plain table just cuts it.
    EXPECT_FALSE(text.contains("GridControl#grid (row 2 column 2)")) << text.toStdString();
    EXPECT_TRUE(text.contains("QTableWidget#plain (row 1 column 1)")) << text.toStdString();
    // This is the short "1.0". The plain table has a single column, so only the grid could produce
    // this fragment.
    EXPECT_FALSE(text.contains("row 1 column 2")) << text.toStdString();

    // The room a cell needs includes its indent: the text is drawn after it.
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    // The model counts from 0: index (0, 1) is the cell that setCellIndent calls (1, 2).
    const QModelIndex index = grid->model()->index(0, 1);
    const int plainWidth = grid->itemDelegate()->sizeHint(option, index).width();
    grid->setCellIndent(1, 2, 70);
    // The hint must grow by exactly the 70 pixels of the indent. If it did not, an indented text
    // could be cut while its cell still seemed wide enough.
    EXPECT_EQ(grid->itemDelegate()->sizeHint(option, index).width(), plainWidth + 70);

    // Elided with the whole text as the item's own tooltip: the user can read it.
    plain->item(0, 0)->setToolTip(QStringLiteral("Overall percentage error"));
    QApplication::processEvents();
    // The table's object name is part of its reports, so its absence means that no report concerns
    // this table.
    EXPECT_FALSE(problemsText(&w.window).contains("plain")) << problemsText(&w.window).toStdString();
    // A list or grid cell that the code elided itself may stand so, as long as its tooltip says
    // the whole text.
    plain->item(0, 0)->setText(QStringLiteral("Overall perc") + QChar(0x2026));
    // The tooltip set above is still in place and holds the whole text that the shortened one
    // begins.
    QApplication::processEvents();
    EXPECT_FALSE(problemsText(&w.window).contains("plain")) << problemsText(&w.window).toStdString();
}

TEST(TextFit, TabsTooNarrowForTheirTextAreCut) {
    Window w;
    auto* roomy = new QTabBar(&w.window);
    roomy->addTab(QStringLiteral("Result"));
    roomy->setGeometry(0, 0, 300, 30);
    auto* narrow = new QTabBar(&w.window);
    narrow->setElideMode(Qt::ElideRight);
    narrow->addTab(QStringLiteral("Channel 1 graph and its very long caption"));
    narrow->setGeometry(0, 40, 120, 30);
    roomy->show();
    narrow->show();
    QApplication::processEvents();
    const QString text = problemsText(&w.window);
    EXPECT_TRUE(text.contains("Channel 1 graph")) << text.toStdString();
    // Reports put the text in quotes, so the fragment is searched with them.
    EXPECT_FALSE(text.contains("\"Result\"")) << text.toStdString();
}

// A control cut at the window's edge or by its parent is cut though its text shows: a list whose
// short entry is whole while its arrow lies past the edge, a grid whose lower rows do. What a
// scrolled area cuts off can be scrolled into view; a control wholly inside is whole.
TEST(TextFit, ControlsCutAtTheWindowsEdgeOrByTheirParentAreCutThoughTheirTextShows) {
    // Here the expected fragment may include the geometry, so a case also checks the measured
    // numbers.
    struct Case {
        const char* what;
        std::function<void(QWidget*)> make;
        const char* expected; // empty: no problem
    };
    const std::vector<Case> cases = {
        {"list past the right edge", [](QWidget* p) {
             auto* c = new QComboBox(p); c->setObjectName("CmbCh"); c->addItem(QStringLiteral("3"));
             // 385 + 105 = 490 runs past the width of 400; 15 pixels remain visible, hence "15x22
             // of it shown".
             c->setGeometry(385, 10, 105, 22); },
         "cut: QComboBox#CmbCh reaches past the window's edge (400x300) (at 385,10 105x22, 15x22 of it shown)"},
        {"grid past the bottom edge", [](QWidget* p) {
             auto* g = new orvex::GridControl(p); g->setObjectName("grid"); g->addColumn("a", QStringLiteral("Volume"), 0, 80);
             // 250 + 100 = 350 runs past the height of 300, which leaves 50 of the 100 rows.
             g->setRows(1); g->setCellText(1, 1, QStringLiteral("1.0")); g->setGeometry(0, 250, 200, 100); },
         "cut: orvex::GridControl#grid reaches past the window's edge (400x300) (at 0,250 200x100, 200x50 of it shown)"},
        {"button past its parent", [](QWidget* p) {
             auto* pane = new QWidget(p); pane->setObjectName("pane"); pane->setGeometry(0, 0, 200, 100);
             // 170 + 80 = 250 exceeds the pane's 200 but not the window's 400, so the parent is
             // named and not the window.
             auto* b = new QPushButton(QStringLiteral("OK"), pane); b->setObjectName("ok"); b->setGeometry(170, 10, 80, 24); },
         "cut: QPushButton#ok in pane reaches past its parent QWidget#pane"},
        {"framed label past its parent", [](QWidget* p) {
             auto* pane = new QWidget(p); pane->setObjectName("pane"); pane->setGeometry(0, 0, 200, 100);
             // The frame is what makes this label count as a control: its right border is lost
             // although the short text fits.
             auto* l = new QLabel(QStringLiteral("12.5"), pane); l->setObjectName("value"); l->setFrameShape(QFrame::Box);
             l->setGeometry(150, 10, 80, 20); },
         "cut: QLabel#value in pane reaches past its parent QWidget#pane"},
        // A plain label is its text alone: set against its right edge, it shows whole.
        {"plain label that begins left of its parent", [](QWidget* p) {
             auto* pane = new QWidget(p); pane->setGeometry(50, 0, 200, 100);
             auto* l = new QLabel(QStringLiteral("Total:"), pane); l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
             // The label covers -30 to 70 in the pane, and its right-aligned text ends at 70, so
             // only blank space is clipped.
             l->setGeometry(-30, 10, 100, 20); },
         ""},
        {"list wholly inside", [](QWidget* p) {
             // 290 + 105 = 395 stays just inside the 400.
             auto* c = new QComboBox(p); c->addItem(QStringLiteral("3")); c->setGeometry(290, 10, 105, 22); },
         ""},
        {"list scrolled out of a scroll area", [](QWidget* p) {
             auto* area = new QScrollArea(p); area->setGeometry(0, 0, 200, 100);
             auto* inner = new QWidget; inner->resize(600, 100);
             auto* c = new QComboBox(inner); c->addItem(QStringLiteral("3")); c->setGeometry(150, 10, 105, 22);
             // The scroll area takes ownership of the inner widget, which was made without a
             // parent.
             area->setWidget(inner); },
         ""},
    };
    for (const Case& c : cases) {
        // A fresh window for each case, so nothing has to be cleared away in between.
        Window w;
        c.make(&w.window);
        for (QWidget* child : w.window.findChildren<QWidget*>())
            child->show();
        QApplication::processEvents();
        const QString text = problemsText(&w.window);
        // Every string contains the empty one, so a case without a problem needs its own check;
        // the search below would pass whatever was reported.
        if (QString::fromUtf8(c.expected).isEmpty())
            EXPECT_TRUE(text.isEmpty()) << c.what << ": " << text.toStdString();
        else
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << c.what << ": " << text.toStdString();
    }
}

// A text the user cannot tell from its background is as unreadable as a cut one: white on the
// light grey of a button face, a selected cell in the same colours; black on white is not.
TEST(TextFit, TextsThatCannotBeToldFromTheirBackgroundAreFaint) {
    Window w;
    // palette() hands out a copy, so the change takes effect only when it is set back. Without a
    // colour group, setColor changes the role in all groups.
    auto colour = [](QWidget* widget, QPalette::ColorRole role, const QColor& c) {
        QPalette p = widget->palette();
        p.setColor(role, c);
        widget->setPalette(p);
    };
    auto* readable = new QLabel(QStringLiteral("Total channels:"), &w.window);
    readable->setGeometry(10, 10, 200, 20);
    auto* faint = new QLabel(QStringLiteral("Channel # 1"), &w.window);
    faint->setObjectName("faint");
    // Without this the label does not paint its own Window colour, and the text would stand on the
    // parent's background.
    faint->setAutoFillBackground(true);
    colour(faint, QPalette::Window, QColor(0xef, 0xef, 0xef));
    colour(faint, QPalette::WindowText, Qt::white);
    faint->setGeometry(10, 40, 200, 20);
    auto* table = new QTableWidget(2, 1, &w.window);
    table->setObjectName("table");
    table->setGeometry(10, 70, 300, 120);
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Channel # 1")));
    table->setItem(1, 0, new QTableWidgetItem(QStringLiteral("Channel # 2")));
    // Both groups are set so that the result does not depend on whether the window is active.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QPalette p = table->palette();
        p.setColor(group, QPalette::Highlight, QColor(0xef, 0xef, 0xef));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        table->setPalette(p);
    }
    // Making the cell current also selects it, so the first row takes the highlight colours while
    // the second keeps the normal ones.
    table->setCurrentCell(0, 0);
    for (QWidget* child : w.window.findChildren<QWidget*>())
        child->show();
    QApplication::processEvents();
    const QString text = problemsText(&w.window);
    // White (255) on 0xef (239) differs by only 16 in each colour channel.
    EXPECT_TRUE(text.contains("faint: QLabel#faint text \"Channel # 1\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("faint: QTableWidget#table (row 1 column 1) text \"Channel # 1\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("Total channels:")) << text.toStdString();
    // The same table, but not selected: the report must go by the colours each cell is drawn in,
    // not by the table's palette as a whole.
    EXPECT_FALSE(text.contains("Channel # 2")) << text.toStdString();
}

} // namespace
