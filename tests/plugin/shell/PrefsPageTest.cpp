// The preferences page in its dialog wrapper, docked into a host window offscreen and driven by
// clicks and keys: one table of user sequences with the list, boxes, caption, buttons, "Change"
// events, messages, preferences and registry each leaves. Screenshots in
// build/screenshots/shell/.
#include "graph/data/CTrumpetCurveSetting.h"
#include "host/CallBack.h"
#include "host/IDialog.h"
#include "host/XHelpText.h"
#include "platform/grid/Twips.h"
#include "platform/listview/ListView.h"
#include "platform/messagebox/MessageBoxRecorder.h"
#include "plugin/config/CConfigPCA.h"
#include "plugin/editors/EditorTextBox.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/shell/PresetListItems.h"
#include "plugin/shell/XPlugInPrefs.h"
#include "tests/plugin/shell/ShellTestSupport.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Plays short user sequences against the preferences page and compares one snapshot of everything
// they can touch. store() fills a private registry, open() loads the preferences from it and docks
// their page, run() turns each text step into mouse and key events, and state() reads back
// widgets, preferences and registry. A table entry gives the steps and a function that edits the
// expected state, starting from openedWithThree(). Single tests after the table cover what the
// snapshot lacks: focus, message styles, layout, drawn rules and the hand-over to a new PCA
// configuration.
const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

using shelltest::StoredPreset;

const QString kRejectPreTrigger = "Please enter a number between 0 to 300";

// Selects the presets store() writes before the page opens. The pressure unit and the pre-trigger
// time are written in each case, even for None.
enum class Stored { Three, None, Ten };

// What the page, the preferences and the registry show after a sequence.
struct State {
    QStringList rows; // "order name", as the list shows them
    QString name, spans, desc, caption;
    QString buttons; // "add+ del- up- down- apply-"
    int changes = 0;
    QStringList messages;
    QStringList presets; // the preferences' presets, "name|unit|spans"
    // The preference and the combo box index are kept apart because they count differently: unit 2
    // is shown as index 1.
    int pressureUnit = 0;
    int unitIndex = -1;
    QString ptt, prefsPtt;
    QStringList stored; // registry subkeys, "subkey=name"

    // The comparison covers every member, so a field added here must also be filled by state() and
    // set in the expected states, and belongs in the output below.
    bool operator==(const State&) const = default;
};

// GoogleTest prints both states with this when they differ; without it a failure would show raw
// bytes.
std::ostream& operator<<(std::ostream& os, const State& s) {
    return os << "rows [" << s.rows.join(", ").toStdString() << "] name '" << s.name.toStdString()
              << "' spans '" << s.spans.toStdString() << "' desc '" << s.desc.toStdString() << "' caption '"
              << s.caption.toStdString() << "' buttons '" << s.buttons.toStdString() << "' changes "
              << s.changes << " messages [" << s.messages.join(" / ").toStdString() << "] presets ["
              << s.presets.join(", ").toStdString() << "] unit " << s.pressureUnit << " index " << s.unitIndex
              << " ptt '" << s.ptt.toStdString() << "' prefsPtt '" << s.prefsPtt.toStdString() << "' stored ["
              << s.stored.join(", ").toStdString() << "]";
}

void screenshot(QWidget* w, const QString& name) {
    orvex::test::screenshot(*w, "shell", name);
}

// Holds one page with its preferences and host window. The registry set up by the base class must
// be filled through store() before open() reads it.
class PrefsPage : public shelltest::PrivateRegistry {
protected:
    void store(Stored which) {
        setSetting("PressureUnit", 2);
        setSetting("PCAPreTriggTime", QString("30"));
        if (which == Stored::Three)
            addPresets(
                {{"Fast", etu_Minutes, "1,5"}, {"Slow", etu_dT, "10-20"}, {"Clock", etu_HHMM, "00:30"}});
        // Ten is the smallest count at which sorting the order numbers as text differs from
        // sorting them as numbers.
        if (which == Stored::Ten)
            for (int i = 1; i <= 10; ++i)
                addPreset(QString::number(i), {"P" + QString::number(i), etu_Minutes, "5"});
    }

    // Builds the page in the order it depends on: preferences loaded, dialog made from them,
    // callback connected, then docking. With the callback in place before Dock, a "Change" sent
    // while the page fills would be counted, and the table expects none.
    void open() {
        prefs = std::make_shared<CPlugInPrefs>();
        prefs->RegLoad(0, QString());
        dialog = prefs->CreateDialog();
        ASSERT_NE(dialog, nullptr);
        page = dynamic_cast<XPlugInPrefs*>(std::dynamic_pointer_cast<FDialogWrapper>(dialog)->page());
        ASSERT_NE(page, nullptr);
        callBack = std::make_shared<orvex::CallBack>();
        QObject::connect(callBack.get(), &orvex::CallBack::EventSent,
                         [this](const QString& name, const QVariantList& data) {
                             EXPECT_EQ(name, "Change");
                             EXPECT_TRUE(data.isEmpty());
                             ++changes;
                         });
        dialog->SetCallBack(callBack);
        host = std::make_unique<QWidget>();
        orvex::twips::place(host.get(), QRect(0, 0, XPlugInPrefs::WidthTwips, XPlugInPrefs::HeightTwips));
        dialog->Dock(host.get());
        page->show();
        host->show();
        host->activateWindow();
        // Keyboard focus needs an active window, so the key steps and the focus test cannot start
        // before the host window has become active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }

    // The dialog is unloaded while its host window still exists, and the private registry goes
    // last. The check for null serves tests that have already let the dialog go.
    void TearDown() override {
        if (dialog) dialog->Unload();
        dialog.reset();
        host.reset();
        shelltest::PrivateRegistry::TearDown();
    }

    // The position is the row's place in the displayed list, counted from 1, not its order number:
    // with ten presets, row 2 is the one numbered 10. The click goes to the viewport because that
    // is the widget in which an item view receives its mouse events.
    void clickRow(int position) {
        orvex::ListRow* row = page->lvw()->rowAt(position);
        QTest::mouseClick(page->lvw()->viewport(), Qt::LeftButton, {},
                          page->lvw()->visualItemRect(row).center());
    }
    // Clicks the tool button the toolbar made for the action rather than triggering the action, so
    // a disabled button ignores it as it would for a user.
    void clickButton(const QString& key) {
        auto* b = qobject_cast<QToolButton*>(page->tbrTCTimeSpans()->widgetForAction(page->button(key)));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void retype(QWidget* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        // Typing replaces the selection, but an empty text sends no key at all, so clearing the
        // box takes a Backspace.
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            QTest::keyClicks(box, text);
    }
    static void selectAllByKeys(QWidget* box) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
    }
    // Picks a time unit from the pop-up menu (-1: closes it without a pick).
    void pickUnit(int index) {
        // The menu runs its own event loop inside the click on imgPopup, so the click returns
        // after the menu has closed. The action on the menu is therefore queued first and fires
        // within that loop; seen proves that a menu was open at that moment.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            seen = true;
            if (index < 0)
                QTest::keyClick(menu, Qt::Key_Escape);
            else
                QTest::mouseClick(menu, Qt::LeftButton, {},
                                  menu->actionGeometry(page->mnuTimeUnit(index)).center());
        });
        QTest::mouseClick(page->imgPopup(), Qt::LeftButton);
        EXPECT_TRUE(seen);
    }

    // One step of a user sequence: "click 2", "add", "del yes", "key Insert", "name Quick",
    // "spans 5-3", "unit 2", "unit close", "apply", "ptt 5000" (pasted), "ptt-type a-",
    // "ptt-clear", "pu 2", "lock", "save".
    void run(const QString& step) {
        // The first word is the command and everything after the first blank is the argument, with
        // its blanks kept. "spans " gives an empty text, and "spans" followed by four blanks gives
        // a text of three.
        const QString cmd = step.section(' ', 0, 0);
        const QString arg = step.section(' ', 1);
        if (cmd == "click") {
            clickRow(arg.toInt());
        } else if (cmd == "add" || cmd == "up" || cmd == "down") {
            clickButton(cmd);
        } else if (cmd == "del") {
            // The answer is queued before the click, since the question is asked and answered
            // while the click is being handled.
            boxes.queueAnswer(arg == "yes" ? orvex::msgbox::Yes : orvex::msgbox::No);
            clickButton(cmd);
        } else if (cmd == "key") {
            const QString key = arg.section(' ', 0, 0);
            if (arg.section(' ', 1) == "yes") boxes.queueAnswer(orvex::msgbox::Yes);
            // A key name other than "Insert" sends Delete.
            QTest::keyClick(page->lvw(), key == "Insert" ? Qt::Key_Insert : Qt::Key_Delete);
        } else if (cmd == "name") {
            retype(page->txtTCName(), arg);
        } else if (cmd == "spans") {
            retype(page->txtTCTimeSpan(), arg);
        } else if (cmd == "desc") {
            retype(page->txtTCDescription(), arg);
        } else if (cmd == "unit") {
            pickUnit(arg == "close" ? -1 : arg.toInt());
        } else if (cmd == "apply") {
            QTest::mouseClick(page->cmdApply(), Qt::LeftButton);
        } else if (cmd == "ptt") {
            // The box's key filter swallows the control characters of Ctrl+A and Ctrl+V, as it
            // does every key but digits, "." and ","; selecting and pasting go by the keys
            // without a character.
            QApplication::clipboard()->setText(arg);
            selectAllByKeys(page->txtPTT());
            QTest::keyClick(page->txtPTT(), Qt::Key_Insert, Qt::ShiftModifier);
        } else if (cmd == "ptt-type") {
            page->txtPTT()->setFocus();
            page->txtPTT()->end(false);
            QTest::keyClicks(page->txtPTT(), arg);
        } else if (cmd == "ptt-clear") {
            selectAllByKeys(page->txtPTT());
            QTest::keyClick(page->txtPTT(), Qt::Key_Backspace);
        } else if (cmd == "pu") {
            // Moves one entry per key press, so each entry passed is a choice of its own. The
            // argument must be an index the combo box has, as the loops end when it is reached.
            QComboBox* combo = page->cboPressureUnit();
            combo->setFocus();
            while (combo->currentIndex() < arg.toInt())
                QTest::keyClick(combo, Qt::Key_Down);
            while (combo->currentIndex() > arg.toInt())
                QTest::keyClick(combo, Qt::Key_Up);
        } else if (cmd == "lock") {
            dialog->SetLocked(true);
        } else if (cmd == "save") {
            prefs->RegSave(0, QString());
        } else {
            // A misspelt step fails the test instead of being passed over.
            ADD_FAILURE() << "unknown step " << step.toStdString();
        }
    }

    // Takes the snapshot from three places that may rightly differ: the list rows, the presets in
    // the preferences, and the registry. A move, for example, changes the rows at once but the
    // other two not until a save.
    State state() const {
        State s;
        for (int i = 1; i <= page->lvw()->rowCount(); ++i) {
            orvex::ListRow* row = page->lvw()->rowAt(i);
            s.rows << row->text() + " " + row->cell("name").text();
        }
        s.name = page->txtTCName()->text();
        s.spans = page->txtTCTimeSpan()->text();
        s.desc = page->txtTCDescription()->toPlainText();
        s.caption = page->lblTitle(6)->text();
        auto flag = [](bool on) { return on ? QString("+") : QString("-"); };
        // The keys are written in this fixed order, which the expected button strings must follow.
        for (const char* key : {"add", "del", "up", "down"})
            s.buttons += QString(key) + flag(page->button(key)->isEnabled()) + " ";
        s.buttons += "apply" + flag(page->cmdApply()->isEnabled());
        s.changes = changes;
        for (const auto& r : boxes.requests())
            s.messages << r.text;
        for (const auto& p : *prefs->TCSettings())
            s.presets << p->Name() + "|" + QString::number(p->Unit()) + "|" + p->TimeSpansString();
        s.pressureUnit = prefs->PressureUnit();
        s.unitIndex = page->cboPressureUnit()->currentIndex();
        s.ptt = page->txtPTT()->text();
        s.prefsPtt = prefs->PCAPreTrigTimeText();
        s.stored = storedPresets();
        return s;
    }

    orvex::msgbox::MessageBoxRecorder boxes;
    std::shared_ptr<CPlugInPrefs> prefs;
    std::shared_ptr<orvex::IDialog> dialog;
    std::shared_ptr<orvex::CallBack> callBack;
    std::unique_ptr<QWidget> host;
    // Borrowed from the dialog wrapper and valid while the dialog is loaded.
    XPlugInPrefs* page = nullptr;
    int changes = 0;
};

// The page as the three stored presets open it.
State openedWithThree() {
    // The first preset is shown in the boxes although no row counts as selected yet, which is why
    // delete, up and down are off. Cases that click an entry first expect them to change.
    State s;
    s.rows = QStringList{"1 Fast", "2 Slow", "3 Clock"};
    s.name = "Fast";
    s.spans = "1,5";
    s.desc = "Fast windows";
    s.caption = "Time spans [minutes]";
    s.buttons = "add+ del- up- down- apply-";
    s.presets = QStringList{"Fast|1|1,5", "Slow|0|10-20", "Clock|2|00:30"};
    s.pressureUnit = 2;
    s.unitIndex = 1;
    s.ptt = "30";
    s.prefsPtt = "30";
    s.stored = QStringList{"1=Fast", "2=Slow", "3=Clock"};
    return s;
}

// The expect function receives the opening state of the three presets, whatever was stored, so
// cases with None or Ten replace it as a whole.
struct Case {
    const char* what;
    Stored stored;
    QStringList steps;
    std::function<void(State&)> expect; // changes from the state the page opened with
};

// GoogleTest uses this to name the parameter in its output; the struct has no stream operator of
// its own.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

// Leaves the buttons alone, because they depend on where the entry stands in the list, not on
// which entry it is.
void showingSlow(State& s) {
    s.name = "Slow";
    s.spans = "10-20";
    s.desc = "Slow windows";
    s.caption = "Time spans [dT]";
}

// The pre-trigger box refused what it was given, with its message.
void preTriggerRejected(State& s) {
    // One refused edit gives two "Change" events but one message. Box and preference both end at
    // the stored 30, so those fields keep their opening values.
    s.changes = 2;
    s.messages = QStringList{kRejectPreTrigger};
}

const QString kIllegalRange =
    "The time spans string contains an illegal interval. Please correct and try again.";
const QString kEmpty = "The time spans string is empty. Please correct and try again.";

// Each entry runs on a freshly opened page. Fields an entry does not mention are checked too,
// against the opening state.
const Case kCases[] = {
    {"opened", Stored::Three, {}, [](State&) {}},
    {"no preset stored",
     Stored::None,
     {},
     [](State& s) {
         // Without a preset the pre-trigger box stays empty and the combo box has no choice, as
         // State{} has them, while the preferences still hold 30 and unit 2. The caption ends in a
         // blank because there is no unit to name.
         s = State{};
         s.caption = "Time spans ";
         s.buttons = "add+ del- up- down- apply-";
         s.pressureUnit = 2;
         s.prefsPtt = "30";
     }},
    {"add on an empty list",
     Stored::None,
     {"add"},
     [](State& s) {
         // A new entry starts in [dT] with no spans. It joins the preferences at once, but the
         // registry stays empty until a save.
         s = State{};
         s.rows = QStringList{"1 [New]"};
         s.name = "[New]";
         s.caption = "Time spans [dT]";
         s.buttons = "add+ del- up- down- apply-";
         s.changes = 1;
         s.presets = QStringList{"[New]|0|"};
         s.pressureUnit = 2;
         s.prefsPtt = "30";
     }},
    {"a click shows the entry and sets the buttons",
     Stored::Three,
     {"click 2"},
     [](State& s) {
         showingSlow(s);
         s.buttons = "add+ del+ up+ down+ apply-";
     }},
    {"Insert works at once",
     Stored::Three,
     {"key Insert"},
     [](State& s) {
         s.rows << "4 [New]";
         s.name = "[New]";
         s.spans = s.desc = "";
         s.caption = "Time spans [dT]";
         s.changes = 1;
         s.presets << "[New]|0|";
     }},
    {"Delete works at once",
     Stored::Three,
     {"key Delete yes"},
     [](State& s) {
         // The key works on the entry shown, although no row was clicked. The rest is renumbered
         // and the next entry becomes the selected one, so its buttons come on; the registry still
         // holds all three.
         s.rows = QStringList{"1 Slow", "2 Clock"};
         showingSlow(s);
         s.buttons = "add+ del+ up- down+ apply-";
         s.changes = 1;
         s.messages = QStringList{"Delete 'Fast'?"};
         s.presets.removeFirst();
     }},
    {"delete answered No",
     Stored::Three,
     {"click 2", "del no"},
     [](State& s) {
         showingSlow(s);
         s.buttons = "add+ del+ up+ down+ apply-";
         s.messages = QStringList{"Delete 'Slow'?"};
     }},
    {"deleting the only preset",
     Stored::Three,
     {"click 1", "del yes", "del yes", "del yes"},
     [](State& s) {
         // The next entry is selected after each delete, so the button can be clicked three times
         // running. Unlike a page opened without presets, this one keeps its pressure unit and
         // pre-trigger time.
         s.rows.clear();
         s.name = s.spans = s.desc = "";
         s.caption = "Time spans ";
         s.buttons = "add+ del- up- down- apply-";
         s.changes = 3;
         s.messages = QStringList{"Delete 'Fast'?", "Delete 'Slow'?", "Delete 'Clock'?"};
         s.presets.clear();
     }},
    {"moving up the second of three",
     Stored::Three,
     {"click 2", "up"},
     [](State& s) {
         // Two rows exchange their order numbers, but the presets in the preferences keep their
         // old order, so that field is not touched here.
         s.rows = QStringList{"1 Slow", "2 Fast", "3 Clock"};
         showingSlow(s);
         s.buttons = "add+ del+ up- down+ apply-";
         s.changes = 1;
     }},
    {"the last entry cannot move down",
     Stored::Three,
     {"click 3", "down"},
     [](State& s) {
         // The click sets down to disabled, so the second step does nothing and no "Change" is
         // sent.
         s.name = "Clock";
         s.spans = "00:30";
         s.desc = "Clock windows";
         s.caption = "Time spans [hh:mm]";
         s.buttons = "add+ del+ up+ down- apply-";
     }},
    {"ten presets sort their order texts as text",
     Stored::Ten,
     {"click 1", "down"},
     [](State& s) {
         // Moving P1 down exchanges the numbers 1 and 2. Sorted as text, "10" comes between "1"
         // and "2", so P1 ends in the third row with "2" and P10 stays in the second.
         s = State{};
         s.rows =
             QStringList{"1 P2", "10 P10", "2 P1", "3 P3", "4 P4", "5 P5", "6 P6", "7 P7", "8 P8", "9 P9"};
         s.name = "P1";
         s.spans = "5";
         s.desc = "P1 windows";
         s.caption = "Time spans [minutes]";
         s.buttons = "add+ del+ up+ down+ apply-";
         s.changes = 1;
         for (int i = 1; i <= 10; ++i)
             s.presets << "P" + QString::number(i) + "|1|5";
         s.pressureUnit = 2;
         s.unitIndex = 1;
         s.ptt = s.prefsPtt = "30";
         for (int i = 1; i <= 10; ++i)
             s.stored << QString::number(i) + "=P" + QString::number(i);
     }},
    {"a move undone by an Apply, the applied entry selected",
     Stored::Three,
     {"click 2", "up", "name Quick", "apply"},
     [](State& s) {
         // Apply fills the list again from the preferences, which know nothing of the move, so the
         // entry returns to second place. The buttons keep the state they had while it stood
         // first.
         s.rows = QStringList{"1 Fast", "2 Quick", "3 Clock"};
         showingSlow(s);
         s.name = "Quick";
         s.buttons = "add+ del+ up- down+ apply-";
         s.changes = 2;
         s.presets[1] = "Quick|0|10-20";
     }},
    {"a move undone by a confirmed delete",
     Stored::Three,
     {"click 1", "down", "click 1", "del yes"},
     [](State& s) {
         // After the move Slow stands first and is the one deleted. The list is then rebuilt from
         // the preferences, where Fast still comes before Clock. The two events are the move and
         // the delete.
         s.rows = QStringList{"1 Fast", "2 Clock"};
         s.buttons = "add+ del+ up- down+ apply-";
         s.changes = 2;
         s.messages = QStringList{"Delete 'Slow'?"};
         s.presets.removeAt(1);
     }},
    {"a typed name is dropped by a click on the same entry",
     Stored::Three,
     {"click 1", "name Other", "click 1"},
     [](State& s) { s.buttons = "add+ del+ up- down+ apply-"; }},
    {"a typed name is dropped by a move",
     Stored::Three,
     {"click 2", "name Other", "down"},
     [](State& s) {
         // Typing a name sends no "Change"; the one counted is the move, which shows the stored
         // name again.
         s.rows = QStringList{"1 Fast", "2 Clock", "3 Slow"};
         showingSlow(s);
         s.buttons = "add+ del+ up+ down- apply-";
         s.changes = 1;
     }},
    {"Apply of 5-3 in [dT]",
     Stored::Three,
     {"click 2", "spans 5-3", "apply"},
     [](State& s) {
         // A rejected Apply leaves the typed text in the box and the button enabled for another
         // try. It sends no "Change" and the preset stays as it was.
         showingSlow(s);
         s.spans = "5-3";
         s.buttons = "add+ del+ up+ down+ apply+";
         s.messages = QStringList{kIllegalRange};
     }},
    {"Apply of an empty spans box",
     Stored::Three,
     {"spans ", "apply"},
     [](State& s) {
         s.spans = "";
         s.buttons = "add+ del- up- down- apply+";
         s.messages = QStringList{kEmpty};
     }},
    {"Apply of blanks only",
     Stored::Three,
     {"spans    ", "apply"},
     [](State& s) {
         s.spans = "   ";
         s.buttons = "add+ del- up- down- apply+";
         s.messages = QStringList{kEmpty};
     }},
    {"Apply of invalid characters",
     Stored::Three,
     {"spans 1;5", "apply"},
     [](State& s) {
         s.spans = "1;5";
         s.buttons = "add+ del- up- down- apply+";
         s.messages =
             QStringList{"The time spans string contains invalid characters for the selected unit format. "
                         "Please correct and try again."};
     }},
    {"Apply of 1, 5, 10 in minutes",
     Stored::Three,
     {"spans 1, 5, 10", "desc Quick look", "apply"},
     [](State& s) {
         // The box keeps the blanks as typed, while the preset holds the spans without them.
         s.spans = "1, 5, 10";
         s.desc = "Quick look";
         s.changes = 1;
         s.presets[0] = "Fast|1|1,5,10";
     }},
    {"[hh:mm] picked and applied",
     Stored::Three,
     {"unit 2", "spans 00:05,00:10", "apply"},
     [](State& s) {
         // Picking a unit changes the caption at once, but the preset takes it with Apply, so
         // there is one event and not two.
         s.spans = "00:05,00:10";
         s.caption = "Time spans [hh:mm]";
         s.changes = 1;
         s.presets[0] = "Fast|2|00:05,00:10";
     }},
    {"[hh:mm] picked, spans rejected: the unit stays",
     Stored::Three,
     {"unit 2", "spans 5", "apply"},
     [](State& s) {
         // The caption already shows the picked unit, while the preset keeps minutes because Apply
         // takes nothing over when the spans are refused.
         s.spans = "5";
         s.caption = "Time spans [hh:mm]";
         s.buttons = "add+ del- up- down- apply+";
         s.messages =
             QStringList{"The time spans string contains a syntax error and/or is not consistent with the "
                         "selected time unit.\r\nPlease correct and try again."};
     }},
    {"[hh:mm] with an invalid time",
     Stored::Three,
     {"unit 2", "spans 00:75", "apply"},
     [](State& s) {
         // 00:75 has the form of a time but too many minutes, so it gets a message different from
         // that for 5.
         s.spans = "00:75";
         s.caption = "Time spans [hh:mm]";
         s.buttons = "add+ del- up- down- apply+";
         s.messages =
             QStringList{"The time spans string contains an invalid time. Please correct and try again."};
     }},
    {"a pick dropped by a click on another entry",
     Stored::Three,
     {"unit 2", "click 2"},
     [](State& s) {
         // The picked unit was pending for Fast. The click discards it and shows Slow with its own
         // unit, with no event.
         showingSlow(s);
         s.buttons = "add+ del+ up+ down+ apply-";
     }},
    {"picking the preset's own unit changes nothing", Stored::Three, {"unit 1"}, [](State&) {}},
    {"closing the menu keeps Apply as it was",
     Stored::Three,
     {"name Other", "unit close"},
     [](State& s) {
         // Typing the name is what enabled Apply; closing the menu without a pick neither enables
         // nor disables it.
         s.name = "Other";
         s.buttons = "add+ del- up- down- apply+";
     }},
    {"choosing a pressure unit",
     Stored::Three,
     {"pu 2", "pu 0"},
     [](State& s) {
         // The index goes from 1 to 2, then back over 1 to 0: three key presses and three events.
         // Index 0 is stored as unit 1.
         s.changes = 3;
         s.pressureUnit = 1;
         s.unitIndex = 0;
     }},
    {"pre-trigger 300 accepted",
     Stored::Three,
     {"ptt 300"},
     [](State& s) {
         // 300 is the upper limit and still valid. It reaches the preferences object at once,
         // while the registry waits for a save.
         s.ptt = s.prefsPtt = "300";
         s.changes = 1;
     }},
    {"pre-trigger 5000 rejected", Stored::Three, {"ptt 5000"}, preTriggerRejected},
    {"pre-trigger typed past 300", Stored::Three, {"ptt-type 5"}, preTriggerRejected},
    {"pre-trigger emptied", Stored::Three, {"ptt-clear"}, preTriggerRejected},
    {"pre-trigger with a decimal comma", Stored::Three, {"ptt 1,5"}, preTriggerRejected},
    {"pre-trigger keys a and - swallowed", Stored::Three, {"ptt-type a-"}, [](State&) {}},
    {"a pre-trigger edit returns to the stored value on Apply",
     Stored::Three,
     {"ptt 100", "spans 2", "apply"},
     [](State& s) {
         // An accepted edit and an Apply send one "Change" each; the third comes with the 30 that
         // is put back into the box. The 100 is lost in the preferences too.
         s.spans = "2";
         s.changes = 3;
         s.presets[0] = "Fast|1|2";
     }},
    {"a pre-trigger edit returns to the stored value on a delete",
     Stored::Three,
     {"ptt 100", "click 3", "del yes"},
     [](State& s) {
         // With the last entry gone the page shows the first one again, so name, spans and caption
         // keep their opening values.
         s.rows = QStringList{"1 Fast", "2 Slow"};
         s.buttons = "add+ del+ up- down+ apply-";
         s.changes = 3;
         s.messages = QStringList{"Delete 'Clock'?"};
         s.presets.removeLast();
     }},
    {"a locked page still takes edits",
     Stored::Three,
     {"lock", "name Locked", "apply"},
     [](State& s) {
         s.rows[0] = "1 Locked";
         s.name = "Locked";
         s.changes = 1;
         s.presets[0] = "Locked|1|1,5";
     }},
    {"save stores the list order",
     Stored::Three,
     {"click 2", "up", "save"},
     [](State& s) {
         // Saving makes the list order the lasting one: the presets in the preferences and the
         // registry subkeys both take it over. The save itself sends no "Change".
         s.rows = QStringList{"1 Slow", "2 Fast", "3 Clock"};
         showingSlow(s);
         s.buttons = "add+ del+ up- down+ apply-";
         s.changes = 1;
         s.presets = QStringList{"Slow|0|10-20", "Fast|1|1,5", "Clock|2|00:30"};
         s.stored = QStringList{"1=Slow", "2=Fast", "3=Clock"};
     }},
    {"an Apply after a save is kept",
     Stored::Three,
     {"click 2", "save", "name Quick", "apply", "save"},
     [](State& s) {
         // The page must still work on the preferences' current presets after the first save, or
         // the second save would write the old name.
         showingSlow(s);
         s.rows[1] = "2 Quick";
         s.name = "Quick";
         s.buttons = "add+ del+ up+ down+ apply-";
         s.changes = 1;
         s.presets[1] = "Quick|0|10-20";
         s.stored[1] = "2=Quick";
     }},
    {"a delete after a save removes the preset",
     Stored::Three,
     {"click 2", "save", "del yes", "save"},
     [](State& s) {
         // The subkeys are numbered afresh, so Clock moves from 3 to 2 and no subkey 3 is left
         // behind.
         s.rows = QStringList{"1 Fast", "2 Clock"};
         s.buttons = "add+ del+ up- down+ apply-";
         s.changes = 1;
         s.messages = QStringList{"Delete 'Slow'?"};
         s.presets.removeAt(1);
         s.stored = QStringList{"1=Fast", "2=Clock"};
     }},
    {"a new preset that was never applied is not kept by a save",
     Stored::Three,
     {"add", "save"},
     [](State& s) {
         // Saved without spans, it cannot be loaded back; the list shrinks, so the entry now at
         // the selected position is shown afresh.
         s.name = "Clock";
         s.spans = "00:30";
         s.desc = "Clock windows";
         s.caption = "Time spans [hh:mm]";
         s.buttons = "add+ del+ up+ down- apply-";
         s.changes = 1;
         // The registry does receive the new entry, while rows and presets are back at the three
         // that can be loaded.
         s.stored << "4=[New]";
     }},
};

} // namespace

class PrefsPageSequence : public PrefsPage, public ::testing::WithParamInterface<Case> {};

// The comparison happens once, after the last step, so events and messages are totals over the
// whole sequence.
TEST_P(PrefsPageSequence, LeavesTheExpectedPageAndPreferences) {
    const Case& c = GetParam();
    store(c.stored);
    open();
    for (const QString& step : c.steps)
        run(step);
    State expected = openedWithThree();
    c.expect(expected);
    EXPECT_EQ(state(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PrefsPageSequence, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest allows letters, digits and underscores in these names
                             // and needs them to be unique. "Apply of 5-3 in [dT]" becomes
                             // "Apply_of_5_3_in_dT_", so two descriptions must not differ in
                             // punctuation alone.
                             QString name = QString::fromLatin1(info.param.what);
                             name.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
                             return name.toStdString();
                         });

TEST_F(PrefsPage, AddGivesTheNameBoxTheFocusWithItsTextSelected) {
    store(Stored::Three);
    open();
    clickButton("add");
    EXPECT_TRUE(page->txtTCName()->hasFocus());
    // With the placeholder selected, the first key typed replaces it.
    EXPECT_EQ(page->txtTCName()->selectedText(), "[New]");
    EXPECT_EQ(page->pendingUnit(), etu_dT);
}

TEST_F(PrefsPage, StoredPreTriggerAboveTheRangeIsRejectedTwiceOnOpening) {
    store(Stored::Three);
    // Overwrites the valid time written by store() and must come before open(), which loads it.
    setSetting("PCAPreTriggTime", QString("500"));
    open();
    EXPECT_EQ(boxes.requests().size(), 2);
    for (const auto& r : boxes.requests()) {
        EXPECT_EQ(r.text, kRejectPreTrigger);
        EXPECT_EQ(r.style, orvex::msgbox::OkOnly | orvex::msgbox::Exclamation);
    }
    EXPECT_EQ(page->txtPTT()->text(), "");
    EXPECT_EQ(prefs->PCAPreTrigTimeText(), "500");
    // A rejected entry now brings the stored value back, which is rejected in its turn once and
    // then stays: the handler does not run again for the text it has just rejected.
    run("ptt 301");
    EXPECT_EQ(page->txtPTT()->text(), "500");
    // Two messages from opening, one for 301 and one for the restored 500.
    EXPECT_EQ(boxes.requests().size(), 4);
    EXPECT_EQ(prefs->PCAPreTrigTimeText(), "500");
}

TEST_F(PrefsPage, DeleteAsksWithTheTranslatedQuestion) {
    store(Stored::Three);
    open();
    run("click 2");
    run("del no");
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].title, "Please confirm");
    EXPECT_EQ(boxes.requests()[0].style, orvex::msgbox::YesNo | orvex::msgbox::Question);
}

// The preferences outlive the page through their own shared pointer, so an order made on the page
// must have reached them before it is destroyed.
TEST_F(PrefsPage, ListAndSavesSurviveThePage) {
    store(Stored::Three);
    open();
    run("click 3");
    run("up");
    dialog->Unload();
    dialog.reset();
    host.reset();
    // The page went with the dialog, so the borrowed pointer is cleared.
    page = nullptr;
    // The preferences still hold the list the page left and save in its order.
    prefs->RegSave(0, QString());
    EXPECT_EQ(storedPresets(), QStringList({"1=Fast", "2=Clock", "3=Slow"}));
}

TEST_F(PrefsPage, LayoutInTwipsAndScreenshot) {
    store(Stored::Three);
    open();
    using orvex::twips::geometryOf;
    EXPECT_EQ(geometryOf(page), QRect(0, 0, 10575, 6315));
    EXPECT_EQ(geometryOf(page->lvw()), QRect(240, 360, 2655, 2055));
    EXPECT_EQ(geometryOf(page->txtTCName()), QRect(3600, 480, 2895, 285));
    EXPECT_EQ(geometryOf(page->txtTCTimeSpan()), QRect(3600, 1080, 2895, 285));
    EXPECT_EQ(geometryOf(page->txtTCDescription()), QRect(3600, 1680, 2895, 525));
    EXPECT_EQ(geometryOf(page->imgPopup()), QRect(6120, 960, 135, 75));
    EXPECT_EQ(geometryOf(page->cmdApply()), QRect(5640, 2280, 855, 375));
    EXPECT_EQ(geometryOf(page->cboPressureUnit()), QRect(2160, 3000, 975, 315));
    EXPECT_EQ(geometryOf(page->txtPTT()), QRect(4920, 3000, 975, 285));
    EXPECT_EQ(geometryOf(page->xhtHelpText()), QRect(120, 3360, 7095, 1095));
    // Translated at creation: the captions, tooltips, menu and help text.
    EXPECT_EQ(page->lblTitle(4)->text(), "Trumpet Curve Time Spans");
    EXPECT_EQ(page->lblTitle(8)->text(), "PCA Pre Trigg Time:");
    EXPECT_EQ(page->button("up")->toolTip(), "Move selected item up");
    EXPECT_EQ(page->cmdApply()->toolTip(), "Apply changes");
    EXPECT_EQ(page->mnuTimeUnit(0)->text(), " [dT]");
    // Two line breaks, that is, three lines of help text.
    EXPECT_EQ(page->xhtHelpText()->shownText().count('\n'), 2);
    EXPECT_TRUE(page->lvw()->isColumnHidden(0));
    run("click 2");
    screenshot(host.get(), "preferences_three_presets");
}

// The page's thin rules stand beside its two section titles, each from the title's end to the
// page's right; no stub of a rule stands elsewhere (one along the top edge used to show as a short
// stray line above the first title's end).
TEST_F(PrefsPage, RulesStandOnlyBesideTheSectionTitles) {
    store(Stored::Three);
    open();
    // The page is rendered into an image because the rules are looked for by colour, as drawn
    // pixels.
    const QImage image = page->grab().toImage();
    const QRgb rule = page->palette().color(QPalette::Dark).rgb();
    using orvex::twips::toPixelsX;
    using orvex::twips::toPixelsY;
    // Pixels of the rule's colour on the row at y twips, between two x in twips.
    auto ruled = [&](int y, int x0, int x1) {
        // Counts matching pixels instead of asking for an unbroken line; the right end is
        // exclusive and is also held inside the image.
        int n = 0;
        for (int x = toPixelsX(x0); x < toPixelsX(x1) && x < image.width(); ++x)
            if (image.pixel(x, toPixelsY(y)) == rule) ++n;
        return n;
    };
    // The range is 3720 twips wide and more than 3000 twips' worth of pixels must match, which
    // leaves room for the title's end.
    EXPECT_GT(ruled(120, 2880, 6600), toPixelsX(3000)) << "the rule beside \"Trumpet Curve Time Spans\"";
    // Here more than 3900 of 4560 twips must match.
    EXPECT_GT(ruled(2760, 2040, 6600), toPixelsX(3900)) << "the rule beside \"Test Parameters\"";
    // Above the first section nothing but its title.
    for (int y : {0, 15, 30})
        EXPECT_EQ(ruled(y, 0, 10575), 0) << "a rule at y " << y << " twips";
}

TEST_F(PrefsPage, SavedPreTriggerTimeIsTheDefaultOfANewPCAConfiguration) {
    store(Stored::Three);
    open();
    run("ptt 45");
    // The edit has changed the preferences object alone; the registry keeps 30 until RegSave.
    EXPECT_EQ(setting("PCAPreTriggTime").toString(), "30");
    prefs->RegSave(0, QString());
    EXPECT_EQ(setting("PCAPreTriggTime").toString(), "45");
    const auto config = std::make_shared<CConfigPCA>();
    ASSERT_EQ(config->GridDetails()->Count(), 1);
    // The configuration is made without being given the preferences, so the saved time has to
    // reach it through the registry. It is the sixth field of the row, since value() counts from
    // 0.
    EXPECT_EQ(config->GridDetails()->Item(1).split('#').value(5), "45");
}
