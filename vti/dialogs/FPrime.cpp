/*
 * Builds the priming window and runs it modally while a timer asks the run, through the callbacks
 * in m_run, whether every channel is primed. Initialize has to come before showModal, because it
 * stores those callbacks and fills the grid that the ticks then mark. When all channels are
 * primed, the timer stops and the start controls replace the help texts. Leaving the window
 * records m_answer, sets m_closed and hides it, which ends exec and lets showModal return the
 * answer. A poll can process events, so a tick checks afterwards whether the window was closed or
 * destroyed meanwhile.
 */
#include "vti/dialogs/FPrime.h"

#include "common/Clock.h"
#include "common/Guard.h"
#include "common/MConstants.h"
#include "common/Wait.h"
#include "platform/color/OleColor.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "vti/dialogs/ChannelGrid.h"
#include "vti/dialogs/DialogForm.h"
#include "vti/dialogs/ChannelIcons.h"
#include "vti/dialogs/DialogTexts.h"
#include "platform/grid/DesignFont.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using orvex::GridControl;
namespace ole = orvex::ole;
namespace twips = orvex::twips;

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& at, const QString& family,
              double points, bool bold, bool autoSize) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(orvex::designfont::font(family, points, bold));
    twips::place(l, at);
    // Kept as a dynamic property because the fitting happens later, in fitText, once the text is
    // translated.
    l->setProperty("autoSize", autoSize);
    return l;
}

// An auto-size label takes the width and height of its text, keeping its left and top.
void fitText(QLabel* l) {
    if (!l->property("autoSize").toBool()) return;
    const QRect at = twips::geometryOf(l);
    const QSize text = l->sizeHint();
    twips::place(
        l, QRect(at.left(), at.top(), twips::fromPixelsX(text.width()), twips::fromPixelsY(text.height())));
}

void moveLeft(QLabel* l, int left) {
    const QRect at = twips::geometryOf(l);
    twips::place(l, QRect(left, at.top(), at.width(), at.height()));
}

} // namespace

// CustomizeWindowHint with only the title hint asks for a title bar without a close button or
// system menu, so the user leaves through the buttons or Esc.
FPrime::FPrime(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    vti::dialogs::setUpForm(this, "FPrime", "Prime", 10515, 6225);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ole::toColor(ole::SysWindowBackground));
    setPalette(p);

    m_imgIcon = new QLabel(this);
    m_imgIcon->setObjectName("imgIcon");
    twips::place(m_imgIcon, QRect(120, 0, 720, 720));
    // The label is placed first, since its pixel size decides the size of the pixmap.
    m_imgIcon->setPixmap(ChannelIcons::primeWindowIcon().pixmap(m_imgIcon->size()));

    m_lblHelpTxt = label(this, "lblHelpTxt", "29549::Please prime channels", QRect(2520, 0, 5235, 255),
                         "Verdana", 9.75, true, false);
    m_lblHelpTxt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_lblPrimeComp = label(this, "lblPrimeComp", "21030::Prime is completed", QRect(3555, 0, 3285, 285),
                           "Tahoma", 12, true, true);
    m_lblPrimeComp->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_lblPrimeComp->hide();
    m_lblStatus[0] = label(this, "lblStatus0", "20247::Connect infusion device to corresponding channel",
                           QRect(2640, 480, 5835, 240), "Tahoma", 9.75, false, true);
    m_lblStatus[0]->setWordWrap(true);
    m_lblStatus[1] = label(this, "lblStatus1",
                           "20248::Continue fluid delivery to respective channel until the prime is complete",
                           QRect(1920, 840, 8055, 375), "Tahoma", 9.75, false, false);
    const struct {
        const char* text;
        QRect at;
        bool bold;
    } please[5] = {
        {"21031::Please click ", QRect(2760, 720, 1710, 240), false},
        {"21032::Autostart", QRect(3960, 720, 1725, 240), true},
        {"21033:: or ", QRect(5520, 720, 975, 240), false},
        {"21034::Start ", QRect(6000, 720, 1320, 240), true},
        {"21035::to start the test", QRect(7320, 720, 1995, 240), false},
    };
    for (int i = 0; i < 5; ++i) {
        // The temporary Latin-1 bytes live until the end of this full expression, long enough for
        // label() to turn them into the object name.
        m_lblPlease[i] = label(this, QString("lblPlease%1").arg(i).toLatin1().constData(), please[i].text,
                               please[i].at, "Tahoma", 9.75, please[i].bold, true);
        m_lblPlease[i]->hide();
    }
    m_lblPlease[0]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    m_grid = ChannelGrid::createGrid(this, QRect(0, 1200, 10470, 4455));
    m_grid->setHeaderHotTrack(false);

    const auto band = ChannelGrid::createBand(this, QRect(0, 0, 1935, 495), "lblChannels");
    m_picChannel = band.band;
    m_lblChannels = band.label;
    QPalette face = palette();
    face.setColor(QPalette::Window, ole::toColor(ole::SysButtonFace));

    // Created before the buttons so that they stack above this strip, which lies behind them at
    // the window's foot.
    m_shpGray = new QWidget(this);
    m_shpGray->setObjectName("shpGray");
    m_shpGray->setAutoFillBackground(true);
    m_shpGray->setPalette(face);
    twips::place(m_shpGray, QRect(0, 5640, 10695, 615));

    m_btnAutostart =
        vti::dialogs::addButton(this, "29562::&Autostart", "btnAutostart", QRect(5880, 5760, 1455, 375));
    m_btnStart = vti::dialogs::addButton(this, "29561::&Start", "btnStart", QRect(7440, 5760, 1455, 375));
    // Enter triggers Start once it is visible; the other two buttons give up autoDefault so that
    // focus on them does not make them the default.
    m_btnStart->setDefault(true);
    m_btnCancel = vti::dialogs::addButton(this, "29558::&Cancel", "btnCancel", QRect(9000, 5760, 1455, 375));
    m_btnCancel->setAutoDefault(false);
    m_btnAutostart->setAutoDefault(false);

    m_tmrPrime.setObjectName("tmrPrime");
    connect(&m_tmrPrime, &QTimer::timeout, this, &FPrime::tmrPrime_Timer);
    connect(m_grid, &GridControl::requestEdit, this, [this](int row, int col, int, bool&) {
        m_grid->setRedraw(false);
        // The highlight takes the cell's own text colour; with the highlight background set in
        // ChannelGrid::initHeaders, a selected cell looks unchanged.
        m_grid->setHighlightForeColor(m_grid->cellTextColor(row, col));
        m_grid->setRedraw(true);
    });
    connect(m_grid, &GridControl::columnWidthStartChange, this, [](int, bool& cancel) { cancel = true; });
    connect(m_btnStart, &QPushButton::clicked, this, [this] { finish(PrimeAnswer::Start); });
    connect(m_btnAutostart, &QPushButton::clicked, this, [this] { finish(PrimeAnswer::AutoStart); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        orvex::guarded("OrvexQuelo4vti.FPrime.btnCancel_Click", [&] {
            // The answer and m_closed are set before the run is told, so a poll that stops waiting
            // returns to a tick that already sees the window as closed.
            unload(PrimeAnswer::Cancel);
            if (m_run.cancelled) m_run.cancelled();
        });
    });

    // Created: the caption and every control's captions through the translator.
    orvex::guarded("OrvexQuelo4vti.FPrime.Form_Initialize", [&] {
        // Translation comes first because the label sizes below depend on the final text. The two
        // labels left out of the list are the ones created without auto-size.
        vti::dialogs::translateControls(this);
        for (QLabel* l : {m_lblPrimeComp, m_lblStatus[0], m_lblPlease[0], m_lblPlease[1], m_lblPlease[2],
                          m_lblPlease[3], m_lblPlease[4]})
            fitText(l);
    });
}

void FPrime::InitHeaders() {
    if (m_headersDone) return; // a kept window keeps its columns
    m_grid->setImageList(ChannelIcons::primeImages());
    ChannelGrid::initHeaders(*m_grid, ChannelGrid::Dialog::Prime, m_picChannel, m_lblChannels);
    m_headersDone = true;
}

void FPrime::Initialize(const ChannelLists& lists, const std::vector<RunGrid::RunView>& runs, int N,
                        Run run) {
    orvex::guarded("OrvexQuelo4vti.FPrime.Initialize", [&] {
        m_btnAutostart->hide();
        m_btnStart->hide();
        InitHeaders();
        m_run = std::move(run);
        m_grid->setRedraw(false);
        m_grid->setRows(0); // a kept window is filled anew, not appended to
        RunGrid::fillPrime(*m_grid, lists, runs, N);
        m_grid->setRedraw(true);
    });
}

void FPrime::EnableCancel(bool enable) {
    // Affects the button only: Esc and a close event still leave the window with Closed.
    m_btnCancel->setEnabled(enable);
}

FPrime::PrimeAnswer FPrime::showModal(bool topMost) {
    orvex::guarded("OrvexQuelo4vti.FPrime.Show", [&] {
        if (topMost) MConstants::MakeTopMostForm(this);
        // Cleared before the timer starts, because a tick returns at once while the window counts
        // as closed.
        m_closed = false;
        m_tmrPrime.setInterval(orvex::Clock::toRealMs(500));
        m_tmrPrime.start();
        // Returns when finish or unload hides the window. Its result is ignored, as the answer
        // travels in m_answer.
        exec();
        m_tmrPrime.stop();
    });
    return m_answer;
}

void FPrime::tmrPrime_Timer() {
    // One tick at a time: the poll pumps messages, so the next tick could otherwise start inside it.
    if (m_inTick || m_closed) return;
    m_inTick = true;
    // Becomes null if the window is destroyed during the poll; it is tested before any member is
    // read again.
    QPointer<FPrime> self(this);
    orvex::guarded("OrvexQuelo4vti.FPrime.tmrPrime_Timer", [&] {
        // Without a callback the channels count as not primed, and the window goes on polling.
        const bool all = m_run.allPrimed ? m_run.allPrimed() : false;
        if (!self || m_closed) return; // closed while the analyzers were asked: nothing more to show
        if (all) {
            m_tmrPrime.stop();
            // Pumping events can close the window too, hence the second check before the start
            // controls appear.
            orvex::pumpEvents();
            if (!self || m_closed) return;
            showPrimed();
        }
        // Also runs on the last tick, after showPrimed, so that the channels primed last still get
        // their check marks.
        if (m_run.channels) RunGrid::markPrimed(*m_grid, m_run.channels());
    });
    if (self) m_inTick = false;
}

void FPrime::showPrimed() {
    if (m_run.autoStart && m_run.autoStart()) {
        m_btnAutostart->setEnabled(true);
        m_btnAutostart->show();
    }
    m_btnStart->show();
    m_btnStart->setFocus();
    m_lblHelpTxt->hide();
    m_lblStatus[0]->hide();
    m_lblStatus[1]->hide();
    m_lblPrimeComp->show();
    m_lblPlease[0]->show();
    const int gap = 10;
    if (m_run.testId == 400) {
        // PCA offers no automatic start in the line: "Please click Start to start the test".
        const QRect comp = twips::geometryOf(m_lblPrimeComp);
        // Places the sentence relative to the completion label: with the design sizes, 3555 - 1710
        // / 2 + 10 gives a left edge of 2710 twips.
        moveLeft(m_lblPlease[0], comp.left() - twips::geometryOf(m_lblPlease[0]).width() / 2 + gap);
        m_lblPlease[1]->hide();
        m_lblPlease[2]->hide();
        for (int i : {3, 4}) {
            // Label 3 follows label 0 directly, closing the space of the two hidden labels, and
            // label 4 follows label 3.
            const QRect before = twips::geometryOf(m_lblPlease[i == 3 ? 0 : 3]);
            moveLeft(m_lblPlease[i], before.left() + before.width() + gap);
            m_lblPlease[i]->show();
        }
    } else {
        // Goes from left to right because each label starts 10 twips after the right edge of the
        // one just moved. With the design sizes, label 1 lands at 2760 + 1710 + 10 = 4480.
        for (int i = 1; i <= 4; ++i) {
            const QRect before = twips::geometryOf(m_lblPlease[i - 1]);
            moveLeft(m_lblPlease[i], before.left() + before.width() + gap);
            m_lblPlease[i]->show();
        }
    }
}

void FPrime::finish(PrimeAnswer answer) {
    m_answer = answer;
    // Set only here, so PrimeIsReady tells a start from Cancel or a plain close.
    m_ready = true;
    m_closed = true;
    m_tmrPrime.stop();
    hide();
}

void FPrime::unload(PrimeAnswer answer) {
    // The first answer stands: a close that follows Start, Autostart or Cancel cannot overwrite it
    // with Closed.
    if (m_closed) return;
    m_answer = answer;
    m_closed = true;
    m_tmrPrime.stop();
    hide();
}

void FPrime::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        unload(PrimeAnswer::Closed);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Replaces QDialog's own reject, so a rejected dialog takes the same path as Esc and stops the
// timer.
void FPrime::reject() {
    unload(PrimeAnswer::Closed);
}

void FPrime::closeEvent(QCloseEvent* event) {
    unload(PrimeAnswer::Closed);
    event->accept();
}
