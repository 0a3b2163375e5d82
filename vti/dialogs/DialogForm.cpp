/*
 * Gives a dialog its font, name, title and fixed size, and adds named push buttons to it,
 * converting measurements from twips to pixels.
 */
#include "vti/dialogs/DialogForm.h"

#include "platform/grid/DesignFont.h"
#include "platform/grid/Twips.h"

#include <QDialog>
#include <QPushButton>

namespace twips = orvex::twips;

namespace vti::dialogs {

void setUpForm(QDialog* form, const char* name, const QString& title, int widthTwips, int heightTwips) {
    form->setFont(orvex::designfont::standard());
    form->setObjectName(name);
    form->setWindowTitle(title);
    // Only the size of the converted rectangle is used, so its origin is simply 0, 0.
    form->setFixedSize(twips::toPixels(QRect(0, 0, widthTwips, heightTwips)).size());
}

QPushButton* addButton(QWidget* form, const QString& caption, const char* name, const QRect& twipsRect) {
    auto* button = new QPushButton(caption, form);
    button->setObjectName(name);
    twips::place(button, twipsRect);
    return button;
}

} // namespace vti::dialogs
