#pragma once

#include <QFont>
#include <QString>

// The forms were designed in twips around Windows faces: "MS Sans Serif" 8 for the forms and
// their controls, Tahoma and Arial for a few captions, Verdana and "Arial Black" for the graph's
// legend and title. Those faces are not on this system and the fallback face is a wide one, which
// cuts the texts the twips layouts were made for. This is the one place that picks the face each
// designed font is set in: Liberation Sans, of Arial's metrics and as narrow as the forms assume.
namespace orvex::designfont {

// The face a designed family is set in.
QString family(const QString& designedFamily);

// The designed font in its installed face, at the designed size in points.
QFont font(const QString& designedFamily, double points, bool bold = false);

// The forms' own font, "MS Sans Serif" 8 as the forms were drawn; every form and user control
// sets it, so that its controls inherit it.
QFont standard();

// The font as style sheet properties ("font-family: ...; font-size: ...pt; font-weight: ...;"): a
// widget with a style sheet that names any font property takes the rest from the application's
// font, not from its parent, so such a sheet names them all.
QString styleSheet(const QFont& font);

} // namespace orvex::designfont
