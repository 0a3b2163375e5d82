#include "vti/dialogs/DialogTexts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

namespace vti::dialogs {
namespace {

bool isResourceText(const QString& text) {
    const qsizetype sep = text.indexOf("::");
    if (sep <= 0) return false;
    for (qsizetype i = 0; i < sep; ++i)
        if (!text.at(i).isLetterOrNumber()) return false;
    return true;
}

} // namespace

QString tr(const QString& text, const QStringList& parameters) {
    QString result = isResourceText(text) ? text.mid(text.indexOf("::") + 2) : text;
    for (qsizetype i = 0; i < parameters.size(); ++i)
        result.replace(QString("%%%1").arg(i + 1), parameters.at(i));
    return result;
}

void translateControls(QWidget* root) {
    if (!root) return;
    auto translated = [](const QString& text) { return isResourceText(text) ? tr(text) : text; };
    root->setWindowTitle(translated(root->windowTitle()));
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->toolTip().isEmpty()) w->setToolTip(translated(w->toolTip()));
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(translated(label->text()));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(translated(button->text()));
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                combo->setItemText(i, translated(combo->itemText(i)));
    }
}

void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                 const QStringList& parameters) {
    QMessageBox box(icon, tr("20952::Orvex Quelo-4 Plus Plug-In"), tr(text, parameters), QMessageBox::Ok,
                    parent);
    box.exec();
}

} // namespace vti::dialogs
