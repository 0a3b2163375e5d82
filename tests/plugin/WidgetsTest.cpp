// The dialog wrapper around a test page, docked into a host window, and the caption control,
// offscreen. Screenshots go to build/screenshots/plugin/.
#include "host/CallBack.h"
#include "host/ICustomControl.h"
#include "platform/automation/ClassFactory.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "plugin/foundation/FDialogWrapper.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/XText.h"
#include "tests/support/AppEnvironment.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// GoogleTest takes ownership of a registered environment and deletes it itself, hence the plain
// new. Registration has to happen before RUN_ALL_TESTS, which a namespace-scope initializer
// guarantees.
const auto* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new orvex::test::AppEnvironment<QApplication>);

constexpr const char* kPageProgId = "OrvexQuelo4Test.XTestPage";

// What the data of an Initialize is, as the page keeps it.
class PageData : public orvex::IHostObject {};

// The smallest page: a text box and a button that sends "Change" with the box's text.
class TestPage : public QWidget, public orvex::ICustomControl {
public:
    // The box and the button are children of the page, so Qt deletes them with it and the raw
    // pointers below are valid only as long as the page lives.
    explicit TestPage(QWidget* parent) : QWidget(parent) {
        edit = new QLineEdit(this);
        edit->setObjectName("txtValue");
        edit->setGeometry(10, 10, 200, 24);
        button = new QPushButton(QStringLiteral("Apply"), this);
        button->setObjectName("cmdApply");
        button->setGeometry(10, 44, 100, 28);
        // With the page as context object the connection ends when the page is destroyed.
        connect(button, &QPushButton::clicked, this, [this] {
            // A click before SetCallBack sends nothing. The three values cover a text, a number
            // and an invalid QVariant, so a test can check that each kind arrives unchanged.
            if (m_callBack) m_callBack->SendEvent(QStringLiteral("Change"), {edit->text(), 42, QVariant()});
        });
        // A child widget does not paint its palette's Window colour by itself; without this the
        // colour set below would not show once the page sits inside another widget.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(230, 240, 255));
        setPalette(p);
    }
    std::shared_ptr<orvex::ICallBack> CallBack() const override { return m_callBack; }
    void SetCallBack(const std::shared_ptr<orvex::ICallBack>& callBack) override { m_callBack = callBack; }
    QWidget* hWnd() const override { return const_cast<TestPage*>(this); }
    // isVisible is true only while every ancestor is visible too, so a page inside a hidden
    // wrapper answers false even after SetVisible(true).
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    bool Locked() const override { return m_locked; }
    // A read-only box can still be focused and selected, while the disabled button ignores clicks,
    // so no "Change" leaves a locked page.
    void SetLocked(bool locked) override {
        m_locked = locked;
        edit->setReadOnly(locked);
        button->setEnabled(!locked);
    }
    void Initialize(const orvex::HostObjectPtr& inData) override { data = inData; }
    void Refresh() override { ++refreshes; }
    // Counts the call without moving the keyboard focus; tests must read focusCalls and not the
    // focus widget.
    void SetFocus() override { ++focusCalls; }

    QLineEdit* edit;
    QPushButton* button;
    orvex::HostObjectPtr data;
    int refreshes = 0;
    int focusCalls = 0;

private:
    // Shared ownership: the page keeps the callback alive until it is replaced or the page is
    // destroyed.
    std::shared_ptr<orvex::ICallBack> m_callBack;
    bool m_locked = false;
};

// Runs during static initialization, so the id is known before the first test calls
// CreateSetupCtrl with it. The parent passed in becomes the owner of the new page.
const orvex::ClassRegistration pageRegistration(kPageProgId, [](QWidget* parent) -> QWidget* {
    return new TestPage(parent);
});

void screenshot(QWidget* w, const QString& name) {
    orvex::test::screenshot(*w, "plugin", name);
}

// Gives null both when the wrapper has no page and when its page is of another type, so callers
// assert the result before using it.
TestPage* pageOf(const FDialogWrapper& w) {
    return dynamic_cast<TestPage*>(w.page());
}

// Each test gets a fresh host window. Locals of a test body are destroyed before the fixture's
// members, so wrappers and stack-built controls are gone before the host deletes its remaining
// children.
class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->setWindowTitle("Host window");
        orvex::twips::place(host.get(), QRect(0, 0, 9000, 5400));
        host->show();
        // Showing a window is asynchronous. A fatal failure here makes GoogleTest skip the test
        // body, so no test runs against a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    std::unique_ptr<QWidget> host;
};

} // namespace

// Walks one wrapper through its whole life in order: create the page, hand over data and callback,
// dock, show, move, lock, hide, unload. Later steps rely on the state left by earlier ones.
TEST_F(HostWindow, PageIsDockedMovedLockedAndUnloaded) {
    auto wrapper = FDialogWrapper::create();
    EXPECT_EQ(wrapper->windowTitle(), "Dialog wrapper");
    EXPECT_EQ(orvex::twips::geometryOf(wrapper.get()).size(), QSize(7035, 3705));
    // CreateSetupCtrl returns the site, the widget that Dock later moves between wrapper and host.
    // Until then it is a child of the wrapper.
    QWidget* site = wrapper->CreateSetupCtrl(kPageProgId);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->objectName(), "isc");
    EXPECT_EQ(site->parentWidget(), wrapper.get());
    TestPage* page = pageOf(*wrapper);
    ASSERT_TRUE(page);

    const auto data = std::make_shared<PageData>();
    wrapper->Initialize(data);
    EXPECT_EQ(page->data, data);
    // The callback is set once on the wrapper and must be the same object when read from either
    // the wrapper or the page.
    auto callBack = std::make_shared<orvex::CallBack>();
    wrapper->SetCallBack(callBack);
    EXPECT_EQ(page->CallBack(), callBack);
    EXPECT_EQ(wrapper->CallBack(), callBack);

    EXPECT_FALSE(wrapper->IsDocked());
    wrapper->Show(0); // not docked: nothing
    EXPECT_FALSE(wrapper->isVisible());
    // Docking reparents only the site. The wrapper stays a separate object that forwards calls,
    // which is why IsDocked and the site's parent are both checked.
    wrapper->Dock(host.get());
    EXPECT_TRUE(wrapper->IsDocked());
    EXPECT_EQ(site->parentWidget(), host.get());
    wrapper->Show(0);
    EXPECT_TRUE(site->isVisible());
    // While docked, Move places the site in the host's coordinates, given in twips; the wrapper
    // keeps its 7035 x 3705.
    wrapper->Move(600, 300, 6000, 3000);
    EXPECT_EQ(orvex::twips::geometryOf(site), QRect(600, 300, 6000, 3000));
    EXPECT_EQ(orvex::twips::geometryOf(wrapper.get()).size(), QSize(7035, 3705)) << "the wrapper stays";
    page->edit->setText("12.5");
    screenshot(host.get(), "wrapper_docked");

    wrapper->SetLocked(true);
    EXPECT_TRUE(wrapper->Locked());
    EXPECT_FALSE(page->button->isEnabled());
    wrapper->SetLocked(false);
    // Refresh and SetFocus are each forwarded exactly once, as the counters show; a second forward
    // would make them 2.
    wrapper->Refresh();
    wrapper->SetFocus();
    EXPECT_EQ(page->refreshes, 1);
    EXPECT_EQ(page->focusCalls, 1);

    wrapper->Hide();
    EXPECT_FALSE(site->isVisible());
    wrapper->Show(1);
    EXPECT_TRUE(site->isVisible());

    // The spy must exist before Unload, because the signal is emitted during that call.
    QSignalSpy unloaded(wrapper.get(), &FDialogWrapper::Unloaded);
    // QPointer turns null when the widget is destroyed. It is checked without running the event
    // loop, so the site has to be deleted within Unload and not by a deferred delete.
    QPointer<QWidget> watched(site);
    wrapper->Unload();
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(watched) << "the page goes with the wrapper's unload";
    EXPECT_TRUE(host->findChildren<QWidget*>().isEmpty());
    // Without a page every call is traced and answers its default.
    EXPECT_FALSE(wrapper->Locked());
    // The callback set earlier is no longer answered, since the wrapper has no page left to ask.
    EXPECT_FALSE(wrapper->CallBack());
    wrapper->Refresh();
}

// Follows one click from the page's button through SendEvent to two listeners: the callback's own
// EventSent signal and the wrapper's ControlEvent.
TEST_F(HostWindow, ChangeReachesTheOwnerWithItsData) {
    auto wrapper = FDialogWrapper::create();
    wrapper->CreateSetupCtrl(kPageProgId);
    auto callBack = std::make_shared<orvex::CallBack>();
    wrapper->SetCallBack(callBack);
    wrapper->Dock(host.get());
    wrapper->Show(0);
    TestPage* page = pageOf(*wrapper);
    ASSERT_TRUE(page);
    QSignalSpy events(wrapper.get(), &FDialogWrapper::ControlEvent);
    QSignalSpy sent(callBack.get(), &orvex::CallBack::EventSent);
    // The decimal comma shows that the value travels as text: a conversion to a number on the way
    // would alter "0,5".
    page->edit->setText("0,5");
    QTest::mouseClick(page->button, Qt::LeftButton);
    ASSERT_EQ(sent.count(), 1) << "the host hears the page";
    ASSERT_EQ(events.count(), 1);
    // Argument 0 of ControlEvent is the event's name and argument 1 the list of its values.
    EXPECT_EQ(events.at(0).at(0).toString(), "Change");
    const QVariantList data = events.at(0).at(1).toList();
    ASSERT_EQ(data.size(), 3);
    EXPECT_EQ(data.at(0).toString(), "0,5");
    EXPECT_EQ(data.at(1).toInt(), 42);
    EXPECT_FALSE(data.at(2).isValid());
    // Events the host raises to the page reach the owner the same way.
    callBack->raiseEvent("StandardSelectionChange", {"ISO"});
    // One event came from the click, so a count of 2 means raiseEvent added exactly one.
    EXPECT_EQ(events.count(), 2);
}

TEST_F(HostWindow, OwnerMayDropTheWrapperInsideItsEvents) {
    // Unload: the owner lets its wrapper go in the handler; the unload still completes.
    auto wrapper = FDialogWrapper::create();
    wrapper->CreateSetupCtrl(kPageProgId);
    wrapper->Dock(host.get());
    // A weak reference observes the wrapper without keeping it alive, so it expires as soon as the
    // last owner lets go.
    std::weak_ptr<FDialogWrapper> watch = wrapper;
    // The handler empties the shared pointer while Unload is still running, so the call goes
    // through a plain pointer.
    FDialogWrapper* raw = wrapper.get();
    QObject::connect(raw, &FDialogWrapper::Unloaded, [&] { wrapper.reset(); });
    raw->Unload();
    // Whatever keeps the wrapper alive during Unload must release it by the time the call returns.
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(host->findChildren<QWidget*>().isEmpty());

    // ControlEvent: a handler that drops the wrapper and then throws reaches neither the page
    // nor the host.
    auto second = FDialogWrapper::create();
    second->CreateSetupCtrl(kPageProgId);
    auto callBack = std::make_shared<orvex::CallBack>();
    second->SetCallBack(callBack);
    second->Dock(host.get());
    TestPage* page = pageOf(*second);
    ASSERT_TRUE(page);
    // Taken before the event, since afterwards there is no shared pointer left to observe.
    watch = second;
    // The handler captures the shared pointer by reference and drops the last one the test holds,
    // then throws. Both the release and the exception happen inside the wrapper's own emit.
    QObject::connect(second.get(), &FDialogWrapper::ControlEvent, [&](const QString&, const QVariantList&) {
        second.reset();
        throw std::runtime_error("owner failed");
    });
    EXPECT_NO_THROW(callBack->SendEvent("Change", {}));
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(host->findChildren<QWidget*>().isEmpty()) << "a docked page goes with its wrapper";
}

// Covers calls that must leave the state as it was, and the difference between Move on an undocked
// wrapper and Move after UnDock.
TEST_F(HostWindow, DockWithoutParentAndSecondPageChangeNothing) {
    auto wrapper = FDialogWrapper::create();
    // An empty id and an unregistered one both give null and leave the wrapper without a page, so
    // a valid id still works afterwards.
    EXPECT_EQ(wrapper->CreateSetupCtrl(""), nullptr);
    EXPECT_EQ(wrapper->CreateSetupCtrl("OrvexQuelo4Test.NoSuchPage"), nullptr);
    EXPECT_EQ(wrapper->page(), nullptr);
    QWidget* site = wrapper->CreateSetupCtrl(kPageProgId);
    ASSERT_TRUE(site);
    EXPECT_EQ(wrapper->CreateSetupCtrl(kPageProgId), site) << "the first page stays";
    // Only direct children are counted, because the box and the button of the page are deeper
    // descendants and would raise the number.
    EXPECT_EQ(wrapper->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    // Once a page exists even an empty id answers with the existing site, where the same call gave
    // null before.
    EXPECT_EQ(wrapper->CreateSetupCtrl(""), site);

    wrapper->Dock(nullptr);
    EXPECT_FALSE(wrapper->IsDocked());
    EXPECT_EQ(site->parentWidget(), wrapper.get());
    // Not docked, Move places the wrapper window itself.
    wrapper->Move(150, 300, 4500, 3000);
    EXPECT_EQ(orvex::twips::geometryOf(wrapper.get()), QRect(150, 300, 4500, 3000));
    wrapper->Hide();
    EXPECT_TRUE(wrapper->isHidden());

    // After UnDock the flag stays; Show and Move work on the page inside the hidden wrapper.
    wrapper->Dock(host.get());
    wrapper->UnDock();
    EXPECT_TRUE(wrapper->IsDocked());
    EXPECT_EQ(site->parentWidget(), wrapper.get());
    wrapper->Move(0, 0, 3000, 1500);
    EXPECT_EQ(orvex::twips::geometryOf(site), QRect(0, 0, 3000, 1500));
    // The wrapper still has the geometry of the Move made before docking, which shows that the
    // second Move went to the site alone.
    EXPECT_EQ(orvex::twips::geometryOf(wrapper.get()), QRect(150, 300, 4500, 3000));
}

// Pins the control's initial geometry in twips, then the different layout it takes when its
// container resizes it.
TEST_F(HostWindow, CaptionControlKeepsItsDesignUntilResized) {
    XText text(host.get());
    // The design: 1860 x 645, the label at 120,120, the line from 120 to 1560 at 480.
    EXPECT_EQ(orvex::twips::geometryOf(&text), QRect(0, 0, 1860, 645));
    EXPECT_EQ(orvex::twips::geometryOf(text.label()), QRect(120, 120, 1635, 195));
    EXPECT_EQ(orvex::twips::geometryOf(text.line()).topLeft(), QPoint(120, 480));
    // The line runs from 120 to 1560, hence a width of 1440.
    EXPECT_EQ(orvex::twips::geometryOf(text.line()).width(), 1440);
    EXPECT_EQ(text.label()->text(), "Display Text");
    EXPECT_EQ(text.lineColor(), 0x80000000u);

    // Visibility of the line can be checked only with all its ancestors shown; the host was shown
    // in SetUp.
    text.show();
    // A resize from the container lays the control out and hides the line, even after it was
    // shown.
    text.LineDisplay(true);
    EXPECT_TRUE(text.line()->isVisible());
    orvex::twips::place(&text, QRect(300, 300, 4500, 600));
    // For an own size of 4500 x 600 the label and the line take the full width, and both the
    // label's height and the line's top are 600 - 10 = 590.
    EXPECT_EQ(orvex::twips::geometryOf(text.label()), QRect(0, 50, 4500, 590));
    EXPECT_EQ(orvex::twips::geometryOf(text.line()).topLeft(), QPoint(0, 590));
    EXPECT_EQ(orvex::twips::geometryOf(text.line()).width(), 4500);
    EXPECT_FALSE(text.line()->isVisible());
    // The line stays hidden after a container resize until LineDisplay(true) is called again.
    text.LineDisplay(true);
    text.LineColor(0x80000010);
    EXPECT_EQ(text.lineColor(), 0x80000010u);
    EXPECT_TRUE(text.line()->isVisible());
    text.HeaderCaption("Channel settings");
    EXPECT_EQ(text.label()->text(), "Channel settings");
    screenshot(host.get(), "xtext_editor");
}

TEST_F(HostWindow, AlertCaptionIsFiftyTwipsLargerThanItsLabel) {
    XText alert(host.get());
    alert.show();
    alert.InitializeLabel();
    // OLE colours store blue in the highest of the three bytes, so 0xFF0000 is blue and not red;
    // the next check states that directly.
    EXPECT_EQ(alert.label()->palette().color(QPalette::WindowText), orvex::ole::toColor(0xFF0000));
    EXPECT_EQ(alert.label()->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(alert.palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xC0));
    EXPECT_EQ(alert.label()->font().pointSize(), 10);
    EXPECT_TRUE(alert.label()->wordWrap());
    EXPECT_TRUE(alert.label()->alignment() & Qt::AlignLeft);

    alert.HeaderCaption("Test in progress, press stop to discontinue. The channels keep running until "
                        "each one has reached its volume or its stop time.");
    // Measured after the caption is set and before ResizeCtl, so that the comparison below shows
    // what ResizeCtl itself changes.
    const QRect before = orvex::twips::geometryOf(alert.label());
    EXPECT_GT(before.height(), 400) << "a long caption wraps onto several lines";
    // The line is shown first, because otherwise the later check could not tell whether the resize
    // hid it.
    alert.LineDisplay(true);
    alert.ResizeCtl();
    const QRect label = orvex::twips::geometryOf(alert.label());
    const QRect own = orvex::twips::geometryOf(&alert);
    EXPECT_EQ(own.width(), label.width() + 50);
    EXPECT_EQ(own.height(), label.height() + 50);
    // Only the label's x changes, to 10. A control that treated its own resize like one from the
    // container would lay the label out at 0,50 again.
    EXPECT_EQ(label, QRect(10, before.y(), before.width(), before.height()))
        << "the resize ResizeCtl causes leaves the label where it put it";
    EXPECT_TRUE(alert.line()->isVisible()) << "nor does it hide the line";
    alert.LineDisplay(false); // as the test guide window shows its alerts
    // The size is passed unchanged, so this only moves the control.
    orvex::twips::place(&alert, QRect(2000, 1500, own.width(), own.height()));
    screenshot(host.get(), "xtext_alert");

    // A hidden control sized by ResizeCtl keeps its layout when it is shown later.
    XText hidden(host.get());
    hidden.InitializeLabel();
    hidden.HeaderCaption("A second alert");
    hidden.ResizeCtl();
    const QRect hiddenLabel = orvex::twips::geometryOf(hidden.label());
    // Qt holds back the resize event of a hidden widget until it is shown. The event that arrives
    // here still belongs to ResizeCtl and must not trigger the container layout.
    hidden.show();
    EXPECT_EQ(orvex::twips::geometryOf(hidden.label()), hiddenLabel);
    EXPECT_EQ(hiddenLabel.x(), 10);
}

// The three parts share the focus state: the focus starts on the second box, moves to the first,
// and must then stay there.
TEST_F(HostWindow, HighlightTextBoxSelectsAllAndFocusesUnlessChannelCaption) {
    auto* box = new QLineEdit(host.get());
    auto* other = new QLineEdit(host.get());
    other->move(0, 40);
    box->show();
    other->show();
    // The checks use the host's focusWidget, which records the focus within the window and does
    // not need the window to be active.
    other->setFocus();

    box->setText("Channel # 3");
    OrvexQuelo4::MUtils::HighlightTextBox(box);
    EXPECT_EQ(box->selectedText(), "Channel # 3");
    EXPECT_EQ(host->focusWidget(), other) << "a channel caption keeps the focus where it was";

    box->setText("500");
    OrvexQuelo4::MUtils::HighlightTextBox(box);
    EXPECT_EQ(box->selectedText(), "500");
    EXPECT_EQ(host->focusWidget(), box);

    other->setText("20");
    other->hide();
    OrvexQuelo4::MUtils::HighlightTextBox(other);
    EXPECT_EQ(other->selectedText(), "20");
    EXPECT_EQ(host->focusWidget(), box) << "a hidden box takes no focus";
}

namespace {
// Implements the interface with empty answers, since the test below needs only its address and its
// lifetime.
class GuideWindow : public QWidget, public OrvexQuelo4::ITestGuide {
public:
    QWidget* guideWindow() override { return this; }
    void UpdateResultItem(const QString&, const QString&) override {}
    void RemoveResultItem(const QString&) override {}
    std::shared_ptr<orvex::IStandard> ToolBarSelStd() const override { return nullptr; }
};
} // namespace

// The global reference must follow the window's lifetime without extending it; the test's
// unique_ptr stays the only owner.
TEST(RunStateWindow, ReferenceIsGuardedAndNotOwned) {
    using OrvexQuelo4::MUtils::GlobalTGObj;
    // The run state is global to the process, so anything an earlier test left behind has to be
    // cleared first.
    OrvexQuelo4::MUtils::resetRunStateForTest();
    EXPECT_EQ(GlobalTGObj(), nullptr);
    auto window = std::make_unique<GuideWindow>();
    OrvexQuelo4::MUtils::setGlobalTGObj(window.get());
    EXPECT_EQ(GlobalTGObj(), window.get());
    // The window is destroyed without telling MUtils; the reference has to become null by itself.
    window.reset();
    EXPECT_EQ(GlobalTGObj(), nullptr) << "a destroyed window is never handed out";
    auto next = std::make_unique<GuideWindow>();
    OrvexQuelo4::MUtils::setGlobalTGObj(next.get());
    EXPECT_EQ(GlobalTGObj(), next.get());
    // Passing null clears the reference while the window still exists, so the null answer here
    // comes from the call and not from a destroyed window.
    OrvexQuelo4::MUtils::setGlobalTGObj(nullptr);
    EXPECT_EQ(GlobalTGObj(), nullptr);
}
