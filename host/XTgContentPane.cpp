/*
 * Switches between pages by button, by key or by call, showing one control at a time. Each of
 * these ways ends in selectPage, which asks for the control through RequestPage, shows the answer
 * and then reports the page area through PaneNotify. The pane's own pages have fixed buttons that
 * are hidden or shown, while added pages get a new button each. Terminate clears the pages and
 * resets the current page to -1, a value selectPage also uses to notice that its handler ended
 * them.
 */
#include "host/XTgContentPane.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "platform/grid/DesignFont.h"

#include <QBitmap>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

namespace orvex {
namespace {

// Pixels of the mask colour become transparent. The picture is taken by value, so the descriptor's
// pixmap stays unmasked.
QPixmap masked(QPixmap picture, uint32_t maskColor) {
    if (picture.isNull()) return picture;
    picture.setMask(picture.createMaskFromColor(ole::toColor(maskColor), Qt::MaskInColor));
    return picture;
}

} // namespace

XTgContentPane::XTgContentPane(QWidget* parent) : QWidget(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setObjectName("xcpContents");
    m_buttonRow = new QWidget(this);
    m_buttonRow->setObjectName("pageButtons");
    m_buttonLayout = new QHBoxLayout(m_buttonRow);
    m_buttonLayout->setContentsMargins(2, 2, 2, 2);
    m_buttonLayout->setSpacing(2);
    // The stretch stays the last item and pushes the buttons to the left; AddPage inserts before
    // it.
    m_buttonLayout->addStretch(1);
    m_area = new QWidget(this);
    m_area->setObjectName("pageArea");
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);

    static const struct {
        const char* caption;
        QStyle::StandardPixmap picture;
    } own[] = {{"Live", QStyle::SP_MediaPlay},
               {"Result", QStyle::SP_FileDialogDetailedView},
               {"Help", QStyle::SP_DialogHelpButton}};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(m_buttonRow);
        button->setObjectName(QStringLiteral("page%1").arg(i));
        button->setText(QString::fromLatin1(own[i].caption));
        button->setToolTip(button->text());
        button->setIcon(style()->standardIcon(own[i].picture, nullptr, this));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->hide();
        m_buttonLayout->insertWidget(i, button);
        m_group->addButton(button);
        connect(button, &QToolButton::clicked, this, [this, i] { selectPage(i); });
        m_ownButtons[i] = button;
    }
    layoutArea();
}

XTgContentPane::~XTgContentPane() = default;

void XTgContentPane::AttachTest(const std::shared_ptr<ITestElement>& test,
                                const std::shared_ptr<ITestSetup>& setup) {
    m_test = test;
    m_setup = setup;
}

// Setting a control doesn't show it: one that isn't already on display stays hidden until its page
// is selected. A replaced control that was on display is hidden first, so that m_shown doesn't go
// on pointing to it.
void XTgContentPane::setOwnPage(int index, QWidget* control) {
    QWidget* before = m_own[index];
    if (before && before != control && before == m_shown) {
        before->hide();
        m_shown = nullptr;
    }
    m_own[index] = control;
    m_ownButtons[index]->setVisible(control != nullptr);
    // The pane keeps its pages: a page that is not the one shown stays hidden in the page area.
    if (control && control != m_shown) {
        control->setParent(m_area);
        control->hide();
    }
}

int XTgContentPane::AddPage(const TgPage& page, QWidget* control) {
    // Taken before the append, so the first added page gets 4 and the second 5. The position in
    // m_added is always the index less 4.
    const int index = FirstAddedPage + addedPages();
    auto* button = new QToolButton(m_buttonRow);
    button->setObjectName(QStringLiteral("page%1").arg(index));
    QIcon icon;
    icon.addPixmap(masked(page.Picture, page.MaskColor), QIcon::Normal, QIcon::Off);
    // The On state is the checked button; without a selected picture it uses the normal one.
    icon.addPixmap(
        masked(page.SelectedPicture.isNull() ? page.Picture : page.SelectedPicture, page.MaskColor),
        QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    if (!page.Picture.isNull()) button->setIconSize(page.Picture.size());
    button->setToolTip(page.ToolTipText);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setAutoFillBackground(true);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, ole::toColor(page.BackColor));
    palette.setColor(QPalette::Window, ole::toColor(page.BackColor));
    button->setPalette(palette);
    // count() - 1 is the place just before the closing stretch.
    m_buttonLayout->insertWidget(m_buttonLayout->count() - 1, button);
    button->show();
    m_group->addButton(button);
    connect(button, &QToolButton::clicked, this, [this, index] { selectPage(index); });
    m_added.append({button, control});
    if (control && control != m_shown) {
        control->setParent(m_area);
        control->hide();
    }
    return index;
}

QAbstractButton* XTgContentPane::pageButton(int index) const {
    if (index >= 0 && index < 3) return m_own[index] ? m_ownButtons[index] : nullptr;
    // Index 3 gives -1 here and so has no button; index 5 gives 1, the second added page.
    const int added = index - FirstAddedPage;
    return added >= 0 && added < addedPages() ? m_added[added].button : nullptr;
}

QList<int> XTgContentPane::pagesWithButtons() const {
    QList<int> pages;
    for (int i = 0; i < 3; ++i)
        if (m_own[i]) pages << i;
    for (int i = 0; i < addedPages(); ++i)
        pages << FirstAddedPage + i;
    return pages;
}

void XTgContentPane::selectPage(int index) {
    QAbstractButton* button = pageButton(index);
    if (!button) return;
    // pageButton has already ruled out negative indexes, 3 and those past the end, so both lookups
    // stay in range.
    QWidget* page = index < 3 ? m_own[index].data() : m_added[index - FirstAddedPage].control.data();
    // Set before the signal, so that a handler which selects another page or calls Terminate
    // changes it and the check below can tell.
    m_current = index;
    button->setChecked(true);
    // The page is passed by reference; the handler may replace it or set it to null.
    emit RequestPage(index, page);
    // The handler may have ended the pane's pages (Terminate) meanwhile.
    if (m_current != index) return;
    showControl(page);
    const QRect area = pageArea();
    emit PaneNotify(area.left(), area.top(), area.width(), area.height());
}

void XTgContentPane::showControl(QWidget* control) {
    if (m_shown && m_shown != control) m_shown->hide();
    m_shown = control;
    if (!control) return;
    // setParent hides a widget, so show() has to come after it.
    if (control->parentWidget() != m_area) control->setParent(m_area);
    control->setGeometry(m_area->rect());
    control->show();
    control->raise();
}

void XTgContentPane::AttachWindow(QWidget* window) {
    // Removes the shortcuts of the window attached before, so its keys no longer turn pages.
    DetachWindow(m_window);
    m_window = window;
    if (!window) return;
    const struct {
        QKeySequence keys;
        int direction;
    } steps[] = {{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                 {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& s : steps) {
        auto* key = new QShortcut(s.keys, window);
        key->setContext(Qt::WindowShortcut);
        const int direction = s.direction;
        connect(key, &QShortcut::activated, this, [this, direction] { step(direction); });
        m_keys << key;
    }
    const QList<int> pages = pagesWithButtons();
    // Only when no page is current; attaching again keeps the page already chosen.
    if (!pages.isEmpty() && m_current < 0) selectPage(pages.first());
}

void XTgContentPane::DetachWindow(QWidget* window) {
    // A window other than the attached one is ignored, so a late detach can't remove the keys of
    // its successor.
    if (!window || window != m_window) return;
    qDeleteAll(m_keys);
    m_keys.clear();
    m_window = nullptr;
}

void XTgContentPane::step(int direction) {
    const QList<int> pages = pagesWithButtons();
    if (pages.isEmpty()) return;
    const qsizetype at = pages.indexOf(m_current);
    // Adding the size keeps the sum from going negative when stepping back. With pages 0, 2 and 4,
    // going forward from 4 gives (2 + 1 + 3) % 3 = 0, page 0, and going back from 0 gives (0 - 1 +
    // 3) % 3 = 2, page 4. If the current page isn't in the list, the first is taken.
    const qsizetype next = at < 0 ? 0 : (at + direction + pages.size()) % pages.size();
    selectPage(pages.at(next));
}

void XTgContentPane::Terminate() {
    DetachWindow(m_window);
    if (m_shown) m_shown->hide();
    m_shown = nullptr;
    for (int i = 0; i < 3; ++i) {
        m_own[i] = nullptr;
        m_ownButtons[i]->hide();
    }
    for (const AddedPage& page : m_added) {
        m_group->removeButton(page.button);
        // Deleted later, not at once, because Terminate may run in a RequestPage handler, inside
        // this button's own clicked signal.
        page.button->deleteLater();
        page.button->hide();
    }
    m_added.clear();
    m_test.reset();
    m_setup.reset();
    m_current = -1;
}

QRect XTgContentPane::pageArea() const {
    return twips::geometryOf(m_area);
}

// The button row has a fixed height and the area takes the rest: a pane 3000 twips high leaves
// 2460, and one lower than the row leaves 0. The shown control is resized by hand, as no layout
// manages the area.
void XTgContentPane::layoutArea() {
    const QRect pane = twips::fromPixels(rect());
    twips::place(m_buttonRow, QRect(0, 0, pane.width(), kButtonRowHeight));
    twips::place(m_area,
                 QRect(0, kButtonRowHeight, pane.width(), std::max(0, pane.height() - kButtonRowHeight)));
    if (m_shown) m_shown->setGeometry(m_area->rect());
}

void XTgContentPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Must come before the signal, so that PaneNotify carries the new area.
    layoutArea();
    const QRect area = pageArea();
    emit PaneNotify(area.left(), area.top(), area.width(), area.height());
}

} // namespace orvex
