/*
 * Builds a strip of buttons, run indicator, standard selector and status panel, and turns clicks,
 * F5 and selector choices into signals. InitButtons comes before AddButton, whose buttons it would
 * otherwise delete, and until it has run F5 does nothing. Buttons are looked up by id in
 * m_buttons, while m_order keeps their sequence for the menu. New buttons, indicator changes,
 * panel content and resizing all lead to arrangeStatus, which may move the status panel and then
 * has dock resize the strip; m_arranging keeps the resulting resizeEvent from starting the
 * arrangement again.
 */
#include "host/XTgToolbar.h"
#include "host/BottomDock.h"
#include "host/ILimitData.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "host/TgButton.h"
#include "host/TgStatusPanel.h"
#include "host/XTgProgressBar.h"
#include "platform/automation/RuntimeError.h"
#include "platform/grid/Twips.h"
#include "platform/grid/DesignFont.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace orvex {
namespace {

// One row of the table that both creates the standard buttons and, through isStandard, decides
// which buttons a run state may switch.
struct StandardButtonLook {
    int id;
    const char* caption;
    QStyle::StandardPixmap picture;
};

// In the order shown.
constexpr StandardButtonLook kStandardButtons[] = {
    {XTgToolbar::Start, "Start", QStyle::SP_MediaPlay},
    {XTgToolbar::Stop, "Stop", QStyle::SP_MediaStop},
    {XTgToolbar::Reset, "Reset", QStyle::SP_BrowserReload},
    {XTgToolbar::Back, "Back", QStyle::SP_ArrowBack},
    {XTgToolbar::Next, "Next", QStyle::SP_ArrowForward},
    {XTgToolbar::Skip, "Skip", QStyle::SP_MediaSkipForward},
    {XTgToolbar::NotApplicable, "N/A", QStyle::SP_DialogNoButton},
    {XTgToolbar::Abort, "Abort", QStyle::SP_DialogCancelButton},
};

// The standard buttons each run state enables; the others are disabled.
QList<int> enabledIn(long state) {
    using T = XTgToolbar;
    // Next is enabled only in state 2 and Stop only in state 1. A state other than 1 and 2 gets
    // the idle set, so an unexpected number still leaves Start usable.
    switch (state) {
    case 1:
        return {T::Stop, T::Abort};
    case 2:
        return {T::Start, T::Abort, T::Back, T::Next, T::Skip, T::NotApplicable, T::Reset};
    default:
        return {T::Start, T::Abort, T::Back, T::Skip, T::NotApplicable, T::Reset};
    }
}

bool isStandard(int id) {
    for (const auto& look : kStandardButtons)
        if (look.id == id) return true;
    return false;
}

} // namespace

XTgToolbar::XTgToolbar(QWidget* parent) : QWidget(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setObjectName("xtbToolbar");
    // The strip as designed, and under it a line for a status too long for its panel.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(1);
    outer->addLayout(layout, 1);
    // Kept because arrangeStatus measures the items of this row and moves the status panel in and
    // out of it.
    m_row = layout;
    m_statusLine = new QHBoxLayout;
    m_statusLine->setContentsMargins(2, 0, 2, 1);
    outer->addLayout(m_statusLine);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(0);
    layout->addLayout(m_buttonRow);
    m_indicatorText = new QLabel(this);
    m_indicatorText->setObjectName("runIndicatorText");
    m_indicator = new XTgProgressBar(this);
    m_indicator->setObjectName("runIndicator");
    m_indicator->setFixedWidth(60);
    m_indicator->hide();
    m_indicatorText->hide();
    layout->addWidget(m_indicatorText);
    layout->addWidget(m_indicator);
    m_standards = new QComboBox(this);
    m_standards->setObjectName("standards");
    m_standards->setMinimumContentsLength(5);
    m_standards->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_standards->setPlaceholderText("Standard");
    m_standards->hide();
    layout->addWidget(m_standards);
    m_status = new TgStatusPanel(this);
    m_status->setObjectName("statusPanel");
    m_status->setMinimumWidth(60);
    // The panel takes the room the buttons, the indicator and the selector leave.
    layout->addWidget(m_status, 1);
    connect(m_status, &TgStatusPanel::contentChanged, this, [this] { arrangeStatus(); });

    // Qt emits activated only for a choice by the user, so the clearing and refilling in
    // AttachTest raises no StandardSelectionChange.
    connect(m_standards, &QComboBox::activated, this, [this] { emit StandardSelectionChange(); });
    m_accelerator = new QShortcut(QKeySequence(Qt::Key_F5), this);
    m_accelerator->setContext(Qt::WindowShortcut);
    connect(m_accelerator, &QShortcut::activated, this, [this] {
        // Item fails for an id without a button, and before InitButtons there is no Start, so the
        // check has to come first.
        if (hasButton(Start)) emit ButtonClick(Item(Start), true);
    });

    new BottomDock(this, [this] { dock(); });
    dock();
}

XTgToolbar::~XTgToolbar() = default;

// The index goes into both m_order and the button row, so the two stay in step. The id must be
// unused, since an entry already in m_buttons would be overwritten: InitButtons clears the map
// first and AddButton checks.
TgButton* XTgToolbar::makeButton(int id, const QString& caption, int index) {
    auto* button = new TgButton(id, caption, this);
    // Buttons keep their size; the free room between them and the panels gives way first.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // A small caption font, so that the standard and added buttons, the selector and the status
    // fit the window's designed width.
    QFont small = button->font();
    small.setPointSizeF(7);
    button->setFont(small);
    connect(button, &QToolButton::clicked, this, [this, button] { emit ButtonClick(button, false); });
    m_buttons[id] = button;
    m_order.insert(index, id);
    m_buttonRow->insertWidget(index, button);
    // A child created under a parent that is already visible stays hidden until it is shown.
    button->show();
    return button;
}

// Deleting a button also takes it out of the row's layout, so the new ones are inserted from index
// 0. Pointers obtained earlier from Item or AddButton are dead after this call.
void XTgToolbar::InitButtons(long mask, int style) {
    for (auto& [id, button] : m_buttons)
        delete button;
    m_buttons.clear();
    m_order.clear();
    m_mask = mask;
    m_style = style;
    for (const auto& look : kStandardButtons) {
        TgButton* button =
            makeButton(look.id, QString::fromLatin1(look.caption), static_cast<int>(m_order.size()));
        // The parameter style hides the member function of that name, hence the qualified call.
        button->setIcon(QWidget::style()->standardIcon(look.picture, nullptr, this));
        button->setToolButtonStyle((style & StyleCaptions) ? Qt::ToolButtonTextUnderIcon
                                                           : Qt::ToolButtonIconOnly);
        // With mask 5, for example, 5 & 1 and 5 & 4 are not zero, so Skip and Reset show, while 5
        // & 2 is 0 and N/A is hidden. A hidden button still exists and can be fetched with Item.
        const bool shown = (look.id == Skip)            ? (mask & MaskSkip) != 0
                           : (look.id == NotApplicable) ? (mask & MaskNotApplicable) != 0
                           : (look.id == Reset)         ? (mask & MaskReset) != 0
                                                        : true;
        button->setVisible(shown);
    }
    m_standards->setVisible((style & StyleStandards) != 0);
    // Comes after the loop because a run state is applied only to buttons that exist; listeners
    // get RunStateChanged(0).
    SetRunState(0);
    arrangeStatus();
}

TgButton* XTgToolbar::AddButton(int id, const QString& text) {
    // Hidden standard buttons hold their ids too: after InitButtons with mask 0, adding id 301
    // still fails.
    if (hasButton(id)) orvex::raise(err::DuplicateKey);
    TgButton* button = makeButton(id, text, static_cast<int>(m_order.size()));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    arrangeStatus();
    return button;
}

TgButton* XTgToolbar::Item(int id) const {
    const auto found = m_buttons.find(id);
    if (found == m_buttons.end()) orvex::raise(err::InvalidProcedureCall);
    return found->second;
}

void XTgToolbar::AttachTest(const std::shared_ptr<ITestElement>& test,
                            const std::shared_ptr<ITestSetup>& setup) {
    m_test = test;
    m_setup = setup;
    m_standards->clear();
    // No test, no limits or no standards simply leaves the selector empty.
    const auto limits = test ? test->Limits() : nullptr;
    const auto standards = limits ? limits->Standards() : nullptr;
    if (standards)
        for (const auto& standard : standards->Items()) {
            if (!standard) continue;
            // The complete name travels as the item's data, where SelectedStandard reads it back;
            // the list itself shows the alpha name.
            m_standards->addItem(standard->AlphaName(), standard->CompleteName());
            m_standards->setItemData(m_standards->count() - 1, standard->CompleteName(), Qt::ToolTipRole);
        }
    // Filling a combo box can make an entry current; -1 ensures that none is chosen until the user
    // picks one.
    m_standards->setCurrentIndex(-1);
}

// The buttons are switched before the signal goes out, so a listener already sees the new state on
// them.
void XTgToolbar::SetRunState(long state) {
    m_runState = state;
    applyRunState();
    emit RunStateChanged(state);
}

void XTgToolbar::applyRunState() {
    const QList<int> enabled = enabledIn(m_runState);
    for (auto& [id, button] : m_buttons)
        if (isStandard(id)) button->setEnabled(enabled.contains(id));
}

void XTgToolbar::SetRunIndicator(const QString& text, bool shown, bool animated) {
    m_indicatorText->setText(text);
    m_indicatorText->setVisible(shown && !text.isEmpty());
    m_indicator->setVisible(shown);
    // A hidden indicator is never left animating, whatever the caller passes.
    m_indicator->setAnimate(shown && animated);
    arrangeStatus();
}

QString XTgToolbar::runIndicatorText() const {
    return m_indicatorText->text();
}

TgSelectedStandard XTgToolbar::SelectedStandard() const {
    TgSelectedStandard selected;
    selected.CalculateLimits = m_calculateLimits;
    const int index = m_standards->currentIndex();
    if (index >= 0) {
        selected.AlphaName = m_standards->itemText(index);
        selected.CompleteName = m_standards->itemData(index).toString();
    }
    return selected;
}

void XTgToolbar::ShowToolbarMenu() {
    // The menu must outlive this call, as popup returns at once, so the previous one is deleted
    // only here. m_menu is a QPointer and reads as null if the menu has gone already.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName("toolbarMenu");
    for (int id : m_order) {
        TgButton* button = m_buttons.at(id);
        // isHidden asks about the button's own setting; isVisible would also be false whenever the
        // toolbar itself is not on the screen.
        if (button->isHidden()) continue;
        QAction* action = m_menu->addAction(button->icon(), button->text());
        action->setEnabled(button->isEnabled());
        // InitButtons may delete the button while the menu is open; the guarded pointer then turns
        // null and the choice does nothing.
        QPointer<TgButton> target = button;
        connect(action, &QAction::triggered, this, [this, target] {
            if (target) emit ButtonClick(target, false);
        });
    }
    m_menu->popup(QCursor::pos());
}

int XTgToolbar::heightTwips() const {
    // kHeight is in twips but m_statusHeight in pixels, so the latter is converted before adding.
    return kHeight + (m_statusBelow ? twips::fromPixelsY(m_statusHeight) : 0);
}

void XTgToolbar::dock() {
    auto* container = parentWidget();
    // Without a container there is no bottom edge to dock to, so only the height is set and the
    // width stays.
    if (!container || isWindow()) {
        resize(QWidget::width(), twips::toPixelsY(heightTwips()));
        return;
    }
    const QRect area = twips::fromPixels(container->rect());
    // In a container 3000 twips high, a strip of 630 gets its top at 2370; with a status line of
    // 300 it is 930 high and starts at 2070.
    twips::place(this, QRect(0, area.height() - heightTwips(), area.width(), heightTwips()));
}

// A status is read, not hovered: where the panel's room in the strip (what the buttons, the
// indicator and the selector leave) cannot show the whole text, wrapped over the strip's height,
// the panel moves to a line of its own across the toolbar, which grows for it; the window lays
// its contents out again on the toolbar's Resize.
void XTgToolbar::arrangeStatus() {
    // dock below can resize the toolbar, and resizeEvent calls back here; the nested call must not
    // move the panel a second time.
    if (m_arranging) return;
    m_arranging = true;
    const int width = QWidget::width();
    int others = m_row->contentsMargins().left() + m_row->contentsMargins().right();
    int items = 0;
    for (int i = 0; i < m_row->count(); ++i) {
        QLayoutItem* item = m_row->itemAt(i);
        // The panel is left out because its room is what is being worked out. Hidden widgets count
        // as empty and take neither width nor spacing.
        if (item->widget() == m_status || item->isEmpty()) continue;
        others += item->sizeHint().width();
        ++items;
    }
    // One gap per counted item, as the panel follows the last. With margins of 2 + 2, items 300
    // and 80 wide and a spacing of 1, others is 4 + 380 + 2 = 386, which leaves 214 of 600 pixels.
    others += items * m_row->spacing();
    const int rowHeight =
        twips::toPixelsY(kHeight) - m_row->contentsMargins().top() - m_row->contentsMargins().bottom();
    // Measured against the strip even while the panel is on its own line, so it moves back once
    // the text fits again.
    const bool below = !m_status->fitsIn(QSize(width - others, rowHeight));
    const int lineWidth =
        width - m_statusLine->contentsMargins().left() - m_statusLine->contentsMargins().right();
    const int statusHeight = below ? m_status->heightFor(lineWidth) : 0;
    // Unchanged placement and height end here, without touching the layouts or docking again. Both
    // fields are set before dock, which reads them through heightTwips.
    if (below != m_statusBelow || statusHeight != m_statusHeight) {
        m_statusBelow = below;
        m_statusHeight = statusHeight;
        if (below) {
            // Also reached when only the height changed; removing the panel from a row that does
            // not hold it does nothing.
            m_row->removeWidget(m_status);
            m_statusLine->addWidget(m_status, 1);
            m_status->setFixedHeight(statusHeight);
        } else {
            m_statusLine->removeWidget(m_status);
            m_row->addWidget(m_status, 1);
            // setFixedHeight set both the minimum and the maximum, so both are released, or the
            // panel would keep the height of its former line.
            m_status->setMinimumHeight(0);
            m_status->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        dock();
    }
    m_arranging = false;
}

void XTgToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeStatus();
    // Emitted after the arrangement, so a listener that reads heightTwips gets the height that now
    // applies.
    emit Resize();
}

} // namespace orvex
