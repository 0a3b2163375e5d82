#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemView;
class QWidget;

namespace orvex::test {

// Walks every visible label, button, check box, radio button, tool button, combo box, tab, group
// box title, header section and item-view cell (grid cells, list rows) of a shown window and
// answers one line for each text that the user cannot read whole:
//  - "cut": the text's size in its own font is larger than the space the control gives it
//    (after the control's margins, icons and indents), or an ancestor clips it;
//  - "covered": a widget that paints above it overlaps the text;
//  - "faint": the text, as the style painted it, can hardly be told from what lies under it (a
//    contrast below 1.5:1, as white on a light grey).
// And one line for each control (button, list, input box, slider, tab bar, group box, view, plot,
// a label with a frame, a background or a picture) that reaches past the window's edge or past a
// parent that clips it, though its text may show: the arrow of a list cut off at the edge is as
// lost as its text. The parts of a control (a view's cells and bars, what a scroll area scrolls)
// are the control's own business.
// An item text the view elides counts as whole when its tooltip carries the whole text, as does a
// tab text whose tab has the whole text as its tooltip. A text the code shortened itself (it holds
// an ellipsis) counts as cut, unless it is a list or grid cell with a tooltip: a status, a caption
// or a reason is read, not hovered. Each line names the control (class, object name and the chain
// of named parents) and the text.
QStringList textFitProblems(QWidget* window);

// The cells of a view that do not show their whole text, tooltip or not: for the views whose
// texts are read (a failure reason, the names of the graphs to choose from). One line a cell.
QStringList cellsNotShownWhole(QAbstractItemView* view);

// Adds one test failure for each text-fit problem of the window, prefixed with what.
void expectTextFits(QWidget* window, const QString& what);

} // namespace orvex::test
