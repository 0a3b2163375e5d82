/*
 * Checks the message box and beep calls, mostly through recorders that answer in the user's place
 * and once through the real modal box. A recorder takes over when it is constructed and gives back
 * the previous state when it is destroyed, so each one lives in a test or a narrower scope. The
 * modal test depends on that: it can only run while no handler is installed.
 */
#include "platform/messagebox/MessageBox.h"
#include "platform/messagebox/BeepRecorder.h"
#include "platform/messagebox/MessageBoxRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvex;
using namespace orvex::msgbox;

namespace {

TEST(MessageBox, ARecorderAnswersFromItsQueueThenWithTheDefaultButtonAndRecordsEachBox) {
    MessageBoxRecorder boxes;
    boxes.queueAnswer(No);
    EXPECT_EQ(show("Delete 'Fast'?", YesNo + Question, "Please confirm"), No);
    // The one queued answer is used up, so from here the default button decides: the second of Yes
    // and No is No, the lone button is Ok, and the third of Yes, No and Cancel is Cancel.
    EXPECT_EQ(show("Are you sure?", YesNo + Question + DefaultButton2, "Orvex"), No);
    EXPECT_EQ(show("Test stopped", OkOnly + Information, "Orvex"), Ok);
    EXPECT_EQ(show("Retry?", YesNoCancel + Exclamation + DefaultButton3), Cancel);
    ASSERT_EQ(boxes.requests().size(), 4);
    const Request& first = boxes.requests().at(0);
    EXPECT_EQ(first.text, "Delete 'Fast'?");
    EXPECT_EQ(first.title, "Please confirm");
    EXPECT_EQ(first.buttons(), YesNo);
    EXPECT_EQ(first.icon(), Question);
    EXPECT_EQ(first.answers(), (QList<int>{Yes, No}));
    // A box without a title of its own shows the application's name.
    EXPECT_EQ(boxes.requests().at(3).title, QApplication::applicationName());
    EXPECT_EQ(boxes.requests().at(3).icon(), Exclamation);
}

TEST(MessageBox, ANestedRecorderGivesTheOuterOneBackWhenItEnds) {
    MessageBoxRecorder outer;
    {
        MessageBoxRecorder inner;
        show("inner");
        EXPECT_EQ(inner.requests().size(), 1);
    }
    show("outer");
    ASSERT_EQ(outer.requests().size(), 1);
    EXPECT_EQ(outer.requests().at(0).text, "outer");
}

TEST(MessageBox, WithoutAHandlerTheModalBoxAsksTheUser) {
    ASSERT_FALSE(handler());
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    int buttons = 0;
    // show() does not return until the box is answered, so the click is queued first and runs
    // inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        // Without a DefaultButton flag the first button, Yes, is the default. Clicking No then
        // proves that the result comes from the click.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(show("Are you sure you want to reset previous values?", YesNo + Question, "Orvex Quelo-4 Plus"),
              No);
    EXPECT_EQ(seenTitle, "Orvex Quelo-4 Plus");
    EXPECT_EQ(seenText, "Are you sure you want to reset previous values?");
    EXPECT_EQ(seenIcon, QMessageBox::Question);
    EXPECT_EQ(buttons, 2);
}

TEST(Beep, ARecorderKeepsTheTonesInOrderInsteadOfSoundingThem) {
    {
        BeepRecorder beeps;
        Beep(3000, 400);
        Beep(2000, 500);
        EXPECT_EQ(beeps.tones(), (QList<std::pair<int, int>>{{3000, 400}, {2000, 500}}));
    }
    EXPECT_FALSE(beepHandler());
}

} // namespace
