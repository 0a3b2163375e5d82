#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace orvex::test {

// Walks every visible label, button, check box, radio button, tool button, combo box, tab, group
// box title, header section and item-view cell (grid cells, list rows) of a shown window and
// answers one line for each text that the user cannot read whole:
//  - "cut": the text's size in its own font is larger than the space the control gives it
//    (after the control's margins, icons and indents), or an ancestor clips it;
//  - "covered": a widget that paints above it overlaps the text.
// An item text the view elides counts as whole when its tooltip carries the whole text, as does a
// tab text whose tab has the whole text as its tooltip. Each line names the control (class, object
// name and the chain of named parents) and the text.
QStringList textFitProblems(QWidget* window);

// Adds one test failure for each text-fit problem of the window, prefixed with what.
void expectTextFits(QWidget* window, const QString& what);

} // namespace orvex::test
