/*
 * Hosts one control made from its ProgID and passes the host's dialog calls on to it.
 * CreateSetupCtrl has to come first, because most later calls need the page and raise
 * ObjectRequired without one; the guards around them trap that error, so it does not reach the
 * host. Docking moves the page, not the wrapper, and from then on hiding, showing and moving act
 * on the page. Unload deletes the page, after the owner has heard of it.
 */
#include "plugin/foundation/FDialogWrapper.h"

#include "common/Guard.h"
#include "host/ICallBack.h"
#include "host/ICustomControl.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Runtime.h"
#include "platform/grid/Twips.h"
#include "plugin/foundation/PluginWhere.h"
#include "platform/grid/DesignFont.h"

#define WRAPPER_WHERE(procedure) PLUGIN_WHERE("FDialogWrapper", procedure)

namespace {
// The wrapper window as designed, in twips.
constexpr int kWidthTwips = 7035;
constexpr int kHeightTwips = 3705;
} // namespace

// The private constructor is out of reach for std::make_shared, hence the plain new. The wrapper
// must be held by a shared_ptr, since shared_from_this in onReceivedEvent and Unload throws
// otherwise.
std::shared_ptr<FDialogWrapper> FDialogWrapper::create() {
    return std::shared_ptr<FDialogWrapper>(new FDialogWrapper());
}

FDialogWrapper::FDialogWrapper() {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setWindowTitle(QStringLiteral("Dialog wrapper"));
    setFocusPolicy(Qt::StrongFocus);
    orvex::twips::place(this, QRect(0, 0, kWidthTwips, kHeightTwips));
}

FDialogWrapper::~FDialogWrapper() {
    // A page docked elsewhere belongs to this wrapper all the same: it goes with it.
    if (m_extender && m_extender->parentWidget() != this) delete m_extender.data();
}

// m_page is a raw pointer that is not cleared when the page is destroyed along with a host window,
// so it is used only while the QPointer beside it is still set. It is also null when the control
// does not implement ICustomControl.
orvex::ICustomControl* FDialogWrapper::page() const {
    return m_extender ? m_page : nullptr;
}

QWidget* FDialogWrapper::CreateSetupCtrl(const QString& sSetupCtrl) {
    if (sSetupCtrl.isEmpty()) return m_extender;
    orvex::guarded(WRAPPER_WHERE("CreateSetupCtrl"), [&] {
        // One control named "isc" per wrapper: a second page is refused, the first stays.
        if (m_extender)
            orvex::raise(orvex::err::InvalidProcedureCall,
                         QStringLiteral("There is already a control with the name 'isc'."));
        QWidget* control = orvex::ClassFactory::instance().createControl(sSetupCtrl, this);
        if (!control) return;
        control->setObjectName(QStringLiteral("isc"));
        m_extender = control;
    });
    // Runs after a refused second page too and then finds the first page again, so the pointer and
    // the returned widget stay a pair.
    m_page = m_extender ? dynamic_cast<orvex::ICustomControl*>(m_extender.data()) : nullptr;
    return m_extender;
}

std::shared_ptr<orvex::ICallBack> FDialogWrapper::CallBack() const {
    return orvex::guarded(
        WRAPPER_WHERE("IDialog_CallBack"),
        [&] {
            if (!page()) orvex::raise(orvex::err::ObjectRequired);
            return page()->CallBack();
        },
        std::shared_ptr<orvex::ICallBack>());
}

void FDialogWrapper::SetCallBack(const std::shared_ptr<orvex::ICallBack>& callBack) {
    orvex::step(WRAPPER_WHERE("IDialog_CallBack"), [&] {
        if (!page()) orvex::raise(orvex::err::ObjectRequired);
        page()->SetCallBack(callBack);
    });
    // The wrapper listens to the callback object even when the page refused it.
    disconnect(m_callBackConnection);
    // Held as well as connected, so the sender stays alive while the wrapper listens; a null
    // object leaves it listening to nothing.
    m_callBack = callBack;
    if (m_callBack)
        m_callBackConnection = connect(m_callBack.get(), &orvex::ICallBack::ReceivedEvent, this,
                                       &FDialogWrapper::onReceivedEvent);
}

void FDialogWrapper::onReceivedEvent(const QString& name, const QVariantList& data) {
    // The owner may let the wrapper go in its handler, and a handler that throws must not
    // unwind into the page that sent the event.
    const auto keep = shared_from_this();
    orvex::guarded(WRAPPER_WHERE("mccbCallback_ReceivedEvent"), [&] { emit ControlEvent(name, data); });
}

bool FDialogWrapper::Locked() const {
    return orvex::guarded(
        WRAPPER_WHERE("IDialog_Locked"),
        [&] {
            if (!page()) orvex::raise(orvex::err::ObjectRequired);
            return page()->Locked();
        },
        false);
}

void FDialogWrapper::SetLocked(bool locked) {
    orvex::guarded(WRAPPER_WHERE("IDialog_Locked"), [&] {
        if (!page()) orvex::raise(orvex::err::ObjectRequired);
        page()->SetLocked(locked);
    });
}

void FDialogWrapper::Initialize(const orvex::HostObjectPtr& inData) {
    orvex::guarded(WRAPPER_WHERE("Initialize"), [&] {
        if (!page()) orvex::raise(orvex::err::ObjectRequired);
        page()->Initialize(inData);
    });
}

void FDialogWrapper::Hide() {
    orvex::guarded(WRAPPER_WHERE("IDialog_Hide"), [&] {
        if (!m_docked) {
            hide();
            return;
        }
        if (!m_extender) orvex::raise(orvex::err::ObjectRequired);
        m_extender->hide();
    });
}

void FDialogWrapper::Show(int) {
    orvex::guarded(WRAPPER_WHERE("IDialog_Show"), [&] {
        // An undocked wrapper is not shown by this call; only a docked page is, and the mode is
        // ignored.
        if (!m_docked) return;
        if (!m_extender) orvex::raise(orvex::err::ObjectRequired);
        m_extender->show();
    });
}

// Raises to its caller, which traps the error. The page's own hidden state is asked, not
// isVisible, because a child of a hidden wrapper is not visible even when it was shown itself.
void FDialogWrapper::reparentPage(QWidget* parent) {
    if (!page()) orvex::raise(orvex::err::ObjectRequired);
    QWidget* window = page()->hWnd();
    if (!window) orvex::raise(orvex::err::ObjectRequired);
    // A new parent hides a widget; the page keeps the visibility it had, as a window moved to
    // another parent does.
    const bool shown = !window->isHidden();
    // setParent moves the widget to the top left corner of its new parent, so the position is
    // taken before and restored after.
    const QPoint at = window->pos();
    window->setParent(parent);
    window->move(at);
    if (shown) window->show();
}

void FDialogWrapper::Dock(QWidget* parent) {
    if (!parent) return;
    orvex::step(WRAPPER_WHERE("IDialog_Dock"), [&] { reparentPage(parent); });
    m_docked = true;
}

void FDialogWrapper::UnDock() {
    orvex::guarded(WRAPPER_WHERE("IDialog_UnDock"), [&] { reparentPage(this); });
}

void FDialogWrapper::Unload() {
    const auto keep = shared_from_this();
    static const char* where = WRAPPER_WHERE("IDialog_Unload");
    // The page comes back under the wrapper before the signal and is deleted only after it, so a
    // handler of Unloaded can still reach it. Each stage is its own step, so a throwing handler
    // does not keep the page from being deleted.
    if (m_docked) orvex::step(where, [&] { reparentPage(this); });
    orvex::step(where, [&] { emit Unloaded(); });
    // The form goes, and the page with it.
    orvex::step(where, [&] {
        hide();
        disconnect(m_callBackConnection);
        m_callBack.reset();
        // Cleared first, so that a call arriving while the page is being destroyed finds none.
        m_page = nullptr;
        delete m_extender.data();
    });
}

void FDialogWrapper::Move(float left, float top, float width, float height) {
    orvex::guarded(WRAPPER_WHERE("IDialog_Move"), [&] {
        const QRect r(orvex::rt::toLong(left), orvex::rt::toLong(top), orvex::rt::toLong(width),
                      orvex::rt::toLong(height));
        // The same twips place the wrapper itself or, once docked, the page within its new parent.
        if (!m_docked) {
            orvex::twips::place(this, r);
            return;
        }
        if (!m_extender) orvex::raise(orvex::err::ObjectRequired);
        orvex::twips::place(m_extender, r);
    });
}

void FDialogWrapper::Refresh() {
    orvex::guarded(WRAPPER_WHERE("IDialog_Refresh"), [&] {
        if (!page()) orvex::raise(orvex::err::ObjectRequired);
        page()->Refresh();
    });
}

void FDialogWrapper::SetFocus() {
    orvex::guarded(WRAPPER_WHERE("IDialog_SetFocus"), [&] {
        if (!page()) orvex::raise(orvex::err::ObjectRequired);
        page()->SetFocus();
    });
}

void FDialogWrapper::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Focus that lands on the wrapper is handed to the page; without a page the error is trapped
    // here.
    orvex::guarded(WRAPPER_WHERE("Form_GotFocus"), [&] {
        if (!page()) orvex::raise(orvex::err::ObjectRequired);
        page()->SetFocus();
    });
}
