#include "vti/dialogs/ChannelGrid.h"

#include "platform/automation/Runtime.h"
#include "platform/color/OleColor.h"
#include "platform/grid/DesignFont.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "vti/dialogs/DialogTexts.h"

#include <QLabel>

using orvex::GridControl;
namespace ole = orvex::ole;
namespace twips = orvex::twips;
namespace rt = orvex::rt;

GridControl* ChannelGrid::createGrid(QWidget* dialog, const QRect& gridTwips) {
    auto* grid = new GridControl(dialog);
    grid->setObjectName("vgGrid");
    twips::place(grid, gridTwips);
    grid->setFont(orvex::designfont::font("MS Sans Serif", 8));
    grid->setHeaderDragReorder(false);
    return grid;
}

ChannelGrid::Band ChannelGrid::createBand(QWidget* dialog, const QRect& bandTwips, const char* labelName) {
    auto* band = new QWidget(dialog);
    band->setObjectName("picChannel");
    band->setAutoFillBackground(true);
    QPalette face = band->palette();
    face.setColor(QPalette::Window, ole::toColor(ole::SysButtonFace));
    band->setPalette(face);
    twips::place(band, bandTwips);
    auto* label = new QLabel("21010::Channels", band);
    label->setObjectName(labelName);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    twips::place(label, QRect(240, 120, 1200, 195));
    band->hide();
    return {band, label};
}

void ChannelGrid::initHeaders(GridControl& grid, Dialog dialog, QWidget* band, QLabel* bandLabel) {
    grid.setRedraw(false);
    grid.addColumn("INST", vti::dialogs::tr("21009::Instrument"), 0, InstrumentWidth, true);
    for (int key = 1; key <= 4; ++key)
        grid.addColumn(QString("Ch#%1").arg(key), vti::dialogs::tr("21010::Channels"), 2, ChannelWidth, true);

    // Display settings: a plain cell grid whose cells the dialog edits itself.
    grid.setGridLines(false);
    grid.setRowMode(false);
    grid.setMultiSelect(false);
    grid.setHeaderButtons(false);
    // The four "Channels" captions are one section, which the band covers: no dividers of
    // their own show above it.
    grid.setHeaderSpans(true);
    grid.setEditable(true);
    grid.setFocusRectangle(false);
    // The selection highlight looks like the grid, so a chosen cell keeps its own look.
    grid.setHighlightBackColor(ole::SysWindowBackground);
    grid.setNoFocusHighlightBackColor(ole::SysWindowBackground);
    if (dialog == Dialog::Stop) grid.setHeaderHotTrack(false);
    grid.setScrollBars(true);
    grid.setHeaderVisible(true);
    grid.setRedraw(true);

    const QRect gridTwips = twips::fromPixels(grid.geometry());
    const auto place = bandGeometry(gridTwips, grid.columnOffset(), grid.headerHeight());
    if (!band) return;
    if (!place) {
        band->hide();
        return;
    }
    band->show();
    band->setGeometry(twips::toPixels(*place));
    if (bandLabel) {
        bandLabel->setText(vti::dialogs::tr("21010::Channels"));
        // Centred in the band: 50 twips down, the caption's foot lay below the band on a header
        // as low as the grid's.
        bandLabel->setAlignment(Qt::AlignCenter);
        bandLabel->setGeometry(twips::toPixels(QRect(0, 0, place->width(), place->height())));
    }
    band->raise();
}

std::optional<QRect> ChannelGrid::bandGeometry(const QRect& gridTwips, int columnOffsetPx,
                                               int headerHeightPx) {
    const int tx = twips::perPixelX();
    const int ty = twips::perPixelY();
    const int left = gridTwips.left() + InstrumentWidth * tx + columnOffsetPx * tx;
    // The column offset is added as read: it is already part of the grid's own width.
    int width = 4 * ChannelWidth * tx + columnOffsetPx;
    const int end = left - 120 + width;
    if (gridTwips.width() > end)
        width -= 30;
    else
        width = width - 30 - (end - gridTwips.width());
    if (width < 1) return std::nullopt;
    return QRect(left + 30, gridTwips.top() + 50, width - 30, headerHeightPx * ty - 50);
}

int ChannelGrid::writeBlock(GridControl& grid, int analyzer, int port, const QString& serial,
                            const QFont& bold) {
    const int r = grid.rows() + 1;
    grid.setCellDetails(r, 1,
                        {.text = vti::dialogs::tr("21005::Quelo-4 Plus #") + QString::number(analyzer),
                         .align = 0,
                         .color = ole::Blue,
                         .font = bold,
                         .itemData = port});
    grid.setCellDetails(r + 1, 1, {.text = serial, .align = 0, .color = ole::Black, .font = bold});
    grid.setCellDetails(r + 2, 1, {.text = QString(), .align = 0});
    return r;
}

QString ChannelGrid::entry(const QString& list, int i) {
    if (i < 0) return QString();
    const QStringList parts = rt::split(list, ",");
    return i < parts.size() ? parts.at(i) : QString();
}

int ChannelGrid::entryCount(const QString& list) {
    const QStringList parts = rt::split(list, ",");
    return parts.isEmpty() ? 0 : static_cast<int>(parts.size()) - 1;
}

QString ChannelGrid::statusLetter(const ChannelLists& lists, int i) {
    return rt::trim(rt::mid(lists.StatusOfChannels, i + 1, 1));
}

bool ChannelGrid::isRunningLetter(const QString& letter) {
    static const QStringList running{"O", "F", "f", "d", "p", "|"};
    return running.contains(letter); // case-sensitive: "o", "D" and "P" are free
}

bool ChannelGrid::isNotFunctional(const ChannelLists& lists, int i) {
    const QStringList parts = rt::split(lists.PollChannels, ",");
    // A missing entry, like the empty text after the final separator, reads as 0.
    if (i < 0 || i >= parts.size()) return true;
    return rt::leadingNumber(parts.at(i)) == 0;
}

QFont ChannelGrid::boldFont(const GridControl& grid) {
    QFont bold = grid.font();
    bold.setBold(true);
    return bold;
}
