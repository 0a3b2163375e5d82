#pragma once

#include "vti/dialogs/ChannelLists.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <optional>

namespace orvex {
class GridControl;
}
class QLabel;
class QWidget;

// The grid shape that the three channel dialogs share: an instrument column and four channel
// columns, three rows per analyzer (status, serial numbers, spacer), and the "Channels" band
// laid over the headers of the channel columns.
class ChannelGrid {
public:
    enum class Dialog { Selection, Prime, Stop };

    static constexpr int InstrumentWidth = 175; // pixels
    static constexpr int ChannelWidth = 120;

    // Columns, display settings and the band (images: the prime and stop dialogs' icons).
    static void initHeaders(orvex::GridControl& grid, Dialog dialog, QWidget* band, QLabel* bandLabel);

    // The dialog's grid ("vgGrid") at gridTwips in the dialogs' grid font, its columns fixed in
    // place: the dialogs fill and edit its cells themselves.
    static orvex::GridControl* createGrid(QWidget* dialog, const QRect& gridTwips);

    // The "Channels" band of a dialog, hidden until initHeaders places it over the headers: a
    // button-face strip at bandTwips holding the label named labelName.
    struct Band {
        QWidget* band;
        QLabel* label;
    };
    static Band createBand(QWidget* dialog, const QRect& bandTwips, const char* labelName);

    // Where the band goes, in twips of the dialog, for a grid at gridTwips with the given column
    // offset and header height in pixels; nothing when the grid is too narrow for it.
    static std::optional<QRect> bandGeometry(const QRect& gridTwips, int columnOffsetPx, int headerHeightPx);

    // The three first-column cells of analyzer n's block, appended after the last row; returns
    // the block's first row.
    static int writeBlock(orvex::GridControl& grid, int analyzer, int port, const QString& serial,
                          const QFont& bold);

    // The block row of analyzer position k (1-based) and whether a cell is a channel cell.
    static int blockRow(int k) { return 3 * (k - 1) + 1; }
    static bool isChannelCell(int row, int col) { return (row - 1) % 3 == 0 && col >= 2 && col <= 5; }

    // Entry i (from 0) of a comma list; empty when there is none.
    static QString entry(const QString& list, int i);
    // Number of entries of a comma list whose every entry is followed by ",".
    static int entryCount(const QString& list);
    // The status letter of channel i (from 0), blanks removed.
    static QString statusLetter(const ChannelLists& lists, int i);
    // Letters of a channel that its analyzer reports running; "|" is the busy mark of a run the
    // link server knows.
    static bool isRunningLetter(const QString& letter);
    // The poll entry of channel i taken as a number is 0, or there is none.
    static bool isNotFunctional(const ChannelLists& lists, int i);
    // The bold font object of one fill.
    static QFont boldFont(const orvex::GridControl& grid);
};
