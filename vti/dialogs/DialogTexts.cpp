/*
 * Sends the dialogs' texts to the host's translator under one shared module key, and shows
 * translated message boxes.
 */
#include "vti/dialogs/DialogTexts.h"

#include "host/HostTranslator.h"

#include <QWidget>

namespace vti::dialogs {
namespace {
const QString kModule = QStringLiteral("Quelo4");
}

QString tr(const QString& text, const QStringList& parameters) {
    return orvex::HostTranslator::Translate(kModule, text, parameters);
}

void translateControls(QWidget* root) {
    orvex::HostTranslator::TranslateControls(kModule, root);
}

void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                 const QStringList& parameters) {
    QMessageBox box(icon, tr("20952::Orvex Quelo-4 Plus Plug-In"), tr(text, parameters), QMessageBox::Ok,
                    parent);
    // Blocks until the user closes the box; the parameters went into the message text only, not
    // the title.
    box.exec();
}

} // namespace vti::dialogs
