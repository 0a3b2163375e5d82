/*
 * Runs a modal window in which test channel numbers are picked for the cells of a channel grid.
 * The constructor builds and wires the controls, showChannels fills the grid and the drop-down
 * from a scan, and SelectChannel shows the window until it hides. An edit passes from
 * vgGrid_RequestEdit, which lays the drop-down over the cell, to cmbChannels_Click, which writes
 * the choice back; m_editRow and m_editCol link the two. OK, Refresh and Cancel leave as signals,
 * and m_closingState stops a close from being reported as a second Cancel.
 */
#include "vti/dialogs/FSelectChannel.h"

#include "common/Guard.h"
#include "common/MConstants.h"
#include "platform/color/OleColor.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "vti/dialogs/ChannelGrid.h"
#include "vti/dialogs/DialogForm.h"
#include "vti/dialogs/DialogTexts.h"
#include "vti/dialogs/SelectionGrid.h"
#include "vti/dialogs/SelectionState.h"
#include "vti/dialogs/XPrGBar.h"
#include "platform/grid/DesignFont.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using orvex::GridControl;
namespace ole = orvex::ole;
namespace twips = orvex::twips;

namespace {

// Qt fills a child widget with its Window colour only when auto-fill is on, so both the flag and
// the palette entry are needed.
void paint(QWidget* w, uint32_t background) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ole::toColor(background));
    w->setPalette(p);
}

} // namespace

FSelectChannel::FSelectChannel(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    // Positions are in twips, stacked down a form 6315 high: grid 0 to 5055, instructions 5160 to
    // 5775, buttons 5880 to 6255. The band starts at 7800, clear of Refresh, which ends at 5760 +
    // 1575 = 7335.
    vti::dialogs::setUpForm(this, "FSelectChannel", "29540::Quelo-4 Plus - Channel select", 10095, 6315);

    m_grid = ChannelGrid::createGrid(this, QRect(0, 0, 10095, 5055));
    m_grid->setHeaderHotTrack(false);

    const auto band = ChannelGrid::createBand(this, QRect(7800, 5880, 1935, 495), "lblChannel");
    m_picChannel = band.band;
    m_lblChannel = band.label;

    // A child of the window, not of the grid, so each edit has to work out its place in window
    // coordinates; the rectangle set here is replaced before the list is shown.
    m_cmbChannels = new QComboBox(this);
    m_cmbChannels->setObjectName("cmbChannels");
    m_cmbChannels->setGeometry(twips::toPixels(QRect(2640, 1920, 1215, 315)));

    m_picStatus = new QWidget(this);
    m_picStatus->setObjectName("picStatus");
    m_picStatus->setGeometry(twips::toPixels(QRect(2880, 2160, 4335, 2175)));
    m_lblStatus = new QLabel(m_picStatus);
    m_lblStatus->setObjectName("lblStatus");
    m_lblStatus->setGeometry(twips::toPixels(QRect(360, 120, 1260, 840)));
    m_lblStatus->setWordWrap(true);
    m_lblStatus->setFont(orvex::designfont::font("Arial", 10));
    QPalette red = m_lblStatus->palette();
    red.setColor(QPalette::WindowText, ole::toColor(ole::Red));
    m_lblStatus->setPalette(red);

    m_label2 =
        new QLabel("29541::Please select the appropriate channels to perform test. Ensure that the channels "
                   "from the Infusion device are connected to the proper channels of the Quelo-4 Plus "
                   "devices as shown. To access more channels connect another Quelo-4 Plus to the COM port "
                   "and click Refresh button.",
                   this);
    m_label2->setObjectName("Label2");
    m_label2->setWordWrap(true);
    paint(m_label2, ole::LightYellow);
    m_label2->setGeometry(twips::toPixels(QRect(0, 5160, 10095, 615)));

    m_btnOk = new QPushButton("29555::&OK", this);
    m_btnOk->setObjectName("btnOk");
    m_btnOk->setGeometry(twips::toPixels(QRect(2160, 5880, 1575, 375)));
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton("29558::&Cancel", this);
    m_btnCancel->setObjectName("btnCancel");
    m_btnCancel->setGeometry(twips::toPixels(QRect(3960, 5880, 1575, 375)));
    m_btnRefresh = new QPushButton("29556::&Refresh", this);
    m_btnRefresh->setObjectName("btnRefresh");
    m_btnRefresh->setGeometry(twips::toPixels(QRect(5760, 5880, 1575, 375)));

    // Loading the window: the grid's headers, then every caption through the translator.
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.Form_Load", [&] {
        // Runs before the connections below, so no signal raised while the headers are set up
        // reaches the edit handlers.
        ChannelGrid::initHeaders(*m_grid, ChannelGrid::Dialog::Selection, m_picChannel, m_lblChannel);
        m_cmbChannels->hide();
        vti::dialogs::translateControls(this);
    });

    connect(m_grid, &GridControl::requestEdit, this, &FSelectChannel::vgGrid_RequestEdit);
    connect(m_grid, &GridControl::cancelEdit, this, &FSelectChannel::vgGrid_CancelEdit);
    connect(m_grid, &GridControl::columnWidthStartChange, this, [](int, bool& cancel) { cancel = true; });
    // QComboBox emits activated only for a choice by the user, so refilling the list or presetting
    // its index in code never writes to the grid.
    connect(m_cmbChannels, &QComboBox::activated, this, &FSelectChannel::cmbChannels_Click);
    // OK only asks: the window stays open until confirmAndHide is called, which leaves the user
    // free to correct a refused choice.
    connect(m_btnOk, &QPushButton::clicked, this, [this] { emit okRequested(); });
    connect(m_btnCancel, &QPushButton::clicked, this, &FSelectChannel::btnCancel_Click);
    connect(m_btnRefresh, &QPushButton::clicked, this, &FSelectChannel::btnRefresh_Click);

    // The window sees every key first: Esc cancels from anywhere in it.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

FSelectChannel::~FSelectChannel() = default;

void FSelectChannel::showChannels(const ChannelLists& lists, int N) {
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.DisplayChannelDetails", [&] {
        m_picStatus->hide();
        // Ends a running edit before the rows under it are removed.
        m_grid->endEdit();
        // A first answer from the scanned ports alone; showNoInstruments turns OK off again if the
        // fill below fails.
        setOkEnabled(ChannelGrid::entryCount(lists.TempPorts) > 0);

        const SelectionState& state = SelectionState::instance();
        const QStringList entries =
            SelectionGrid::channelEntries(N, state.msChannelAssignment, state.msUsedChannelHistory);
        m_cmbChannels->clear();
        m_cmbChannels->addItems(entries);

        m_grid->setRedraw(false);
        // Empties the grid in two steps, down to one row and then none; a grid without rows skips
        // both.
        if (m_grid->rows() > 0) {
            m_grid->setRows(1);
            m_grid->removeGridRow(1);
        }
        const bool filled = SelectionGrid::fill(*m_grid, lists, N, state.msChannelAssignment);
        // Earlier assignments are carried over only onto a filled grid, and against the same
        // entries the drop-down now offers.
        if (filled) SelectionGrid::carryOver(*m_grid, entries, state.msLastAssignment);
        m_grid->setRedraw(true);
        if (!filled) showNoInstruments();
    });
}

void FSelectChannel::showNoInstruments() {
    m_grid->setBackColor(ole::SysWindowBackground);
    // With wrapping off, adjustSize measures the notice as a single line, and the panel takes its
    // size from that.
    m_lblStatus->setWordWrap(false);
    m_lblStatus->setText(vti::dialogs::tr("21015::No instruments found"));
    QFont big = m_lblStatus->font();
    big.setPointSize(16);
    m_lblStatus->setFont(big);
    m_lblStatus->adjustSize();
    const QRect g = m_grid->geometry();
    // Centres the notice across the grid, with its top edge at mid-height. For a grid at left 0
    // and 600 pixels wide and a notice 200 wide, left is 0 + 300 - 100 = 200.
    m_picStatus->setGeometry(g.left() + g.width() / 2 - m_lblStatus->width() / 2, g.top() + g.height() / 2,
                             m_lblStatus->width(), m_lblStatus->height());
    m_lblStatus->move(0, 0);
    paint(m_picStatus, ole::SysWindowBackground);
    m_picStatus->show();
    m_picStatus->raise();
    setOkEnabled(false);
}

void FSelectChannel::setOkEnabled(bool on) {
    m_btnOk->setEnabled(on);
}

// exec() blocks until some path hides the window; hiding a QDialog ends its modal loop. Both state
// fields are reset first because the same window can be displayed again.
void FSelectChannel::SelectChannel(bool topMost) {
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.SelectChannel", [&] {
        if (topMost) MConstants::MakeTopMostForm(this);
        m_unloaded = false;
        // Every display starts open: a close of this display, not only of the first, is a Cancel.
        m_closingState = 0;
        exec();
        m_closingState = 2;
    });
}

// Leaves m_unloaded false, unlike unload(), so a confirmed window can be told from a cancelled
// one.
void FSelectChannel::confirmAndHide() {
    hide();
}

void FSelectChannel::unload() {
    m_unloaded = true;
    m_grid->endEdit();
    hide();
}

// Emits first and hides afterwards, so receivers act while the window and its grid are still up.
// The QPointer turns null if a receiver deletes the window, and then no member may be touched.
void FSelectChannel::btnCancel_Click() {
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.btnCancel_Click", [&] {
        QPointer<FSelectChannel> self(this);
        emit cancelRequested();
        if (!self) return;
        m_closingState = 2;
        unload();
    });
}

void FSelectChannel::btnRefresh_Click() {
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.btnRefresh_Click", [&] {
        // OK stays off when this method ends; only showChannels or setOkEnabled turns it on again,
        // so an outdated grid can't be confirmed during the scan.
        m_btnOk->setEnabled(false);
        m_btnRefresh->setEnabled(false);
        QPointer<FSelectChannel> self(this);
        DisplayProgressBar(true);
        emit rescanRequested();
        // The rescan may end with the window deleted, in which case the progress bar and button
        // are gone too.
        if (!self) return;
        DisplayProgressBar(false);
        m_btnRefresh->setEnabled(true);
    });
}

void FSelectChannel::formEscape() {
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.Form_KeyPress", [&] {
        m_closingState = 2;
        btnCancel_Click();
    });
}

// Does not call QDialog::reject, so the dialog's finished and rejected signals are not emitted;
// exec() ends through the hide in unload().
void FSelectChannel::reject() {
    formEscape();
}

void FSelectChannel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        formEscape();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Catches Esc on its way to a child control, such as the drop-down, that might use the key itself.
// Returning true consumes the key; otherwise it could travel up to keyPressEvent and cancel twice.
// Only children that existed at the end of the constructor carry this filter.
bool FSelectChannel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        watched != this && isVisible()) {
        formEscape();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FSelectChannel::closeEvent(QCloseEvent* event) {
    // A close that none of the window's own paths started counts as Cancel.
    if (m_closingState == 0) btnCancel_Click();
    m_unloaded = true;
    event->accept();
}

void FSelectChannel::vgGrid_RequestEdit(int row, int col, int, bool&) {
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.vgGrid_RequestEdit", [&] {
        m_grid->setRedraw(false);
        // Gives the highlight the cell's own text colour, so the colour still reads while the cell
        // is selected.
        m_grid->setHighlightForeColor(m_grid->cellTextColor(row, col));
        m_grid->setRedraw(true);
        // Recorded even for a cell that can't be assigned, because vgGrid_CancelEdit looks at the
        // same position.
        m_editRow = row;
        m_editCol = col;
        if (!SelectionGrid::isAssignable(*m_grid, row, col)) return;
        QRect cell = m_grid->cellBoundary(row, col);
        // The cell rectangle is relative to the grid, while the drop-down sits in the window, so
        // the grid's top left corner is added, converted to twips to match.
        cell.translate(twips::fromPixels(m_grid->geometry()).topLeft());
        const int index =
            m_cmbChannels->findText(m_grid->cellText(row, col), Qt::MatchExactly | Qt::MatchCaseSensitive);
        // Starts the list at the cell's present entry; text that isn't in the list leaves the
        // selection as it was.
        if (index >= 0) m_cmbChannels->setCurrentIndex(index);
        const QRect px = twips::toPixels(cell);
        m_cmbChannels->setGeometry(px.left(), px.top(), px.width(), m_cmbChannels->height());
        m_cmbChannels->show();
        m_cmbChannels->raise();
        m_cmbChannels->setFocus();
    });
}

void FSelectChannel::cmbChannels_Click(int index) {
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.cmbChannels_Click", [&] {
        // Grid rows count from 1, so 0 means no edit has been requested yet.
        if (m_editRow == 0) return;
        SelectionGrid::pick(*m_grid, m_editRow, m_editCol, m_cmbChannels->itemText(index));
        // The choice is made: the edit ends and the keyboard goes back to the grid.
        m_grid->endEdit();
        m_grid->setFocus();
    });
}

void FSelectChannel::vgGrid_CancelEdit() {
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.vgGrid_CancelEdit", [&] {
        // The position outlives its edit, and a refill may have left fewer rows, so it is checked
        // against the current row count before the cell is read.
        if (m_editRow > 0 && m_editRow <= m_grid->rows() &&
            m_grid->cellText(m_editRow, m_editCol)
                    .compare(vti::dialogs::tr("21011::Not used"), Qt::CaseInsensitive) == 0) {
            m_grid->setRedraw(false);
            m_grid->setHighlightForeColor(m_grid->cellTextColor(m_editRow, m_editCol));
            m_grid->setRedraw(true);
        }
        m_cmbChannels->hide();
    });
}

// The bar has one owner at a time: this window while it shows, the hidden holder otherwise. Hiding
// builds nothing lasting: holder and bar are both destroyed, and the next call creates a new pair.
void FSelectChannel::DisplayProgressBar(bool show) {
    orvex::guarded("OrvexQuelo4vti.FSelectChannel.DisplayProgressBar", [&] {
        if (!m_searchHolder) {
            // The holder window is never shown: the bar moves into this window while it runs.
            m_searchHolder = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Tool);
            m_searchHolder->setObjectName("FPBar");
            m_searchHolder->resize(twips::toPixels(QRect(0, 0, 3090, 540)).size());
            m_searchBar = new XPrGBar(m_searchHolder.get());
        }
        if (show) {
            m_searchBar->setAnimateMe(true);
            m_searchBar->setParent(this);
            m_searchBar->move(width() / 2 - m_searchBar->width() / 2, height() / 2 - twips::toPixelsY(500));
            // setParent hides a widget, so the bar must be shown again after the move.
            m_searchBar->show();
            m_searchBar->raise();
        } else {
            // Back under the holder, the bar is deleted with it by the reset below, which is why
            // the pointer is cleared next.
            m_searchBar->setParent(m_searchHolder.get());
            m_searchHolder->hide();
            m_searchHolder.reset();
            m_searchBar = nullptr;
        }
    });
}

QStringList FSelectChannel::channelEntries() const {
    QStringList entries;
    for (int i = 0; i < m_cmbChannels->count(); ++i)
        entries << m_cmbChannels->itemText(i);
    return entries;
}

XPrGBar* FSelectChannel::searchBar() const {
    return m_searchBar;
}
