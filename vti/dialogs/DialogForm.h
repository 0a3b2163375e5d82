#pragma once

#include <QRect>

class QDialog;
class QPushButton;
class QString;
class QWidget;

// What the channel dialogs set up alike on their forms.
namespace vti::dialogs {

// A fixed-size form of the given size in twips, with the forms' font (which every control on it
// inherits), its object name and its title (a resource text).
void setUpForm(QDialog* form, const char* name, const QString& title, int widthTwips, int heightTwips);

// A push button of the form, named `name` and placed at `twipsRect`.
QPushButton* addButton(QWidget* form, const QString& caption, const char* name, const QRect& twipsRect);

} // namespace vti::dialogs
