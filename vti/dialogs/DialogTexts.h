#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// The texts of the channel dialogs: every caption and message is a resource text (a number,
// "::" and the English default) that the host's language service translates with the module
// key "Quelo4".
namespace vti::dialogs {

QString tr(const QString& resourceText, const QStringList& parameters = {});

// Translates the window title and the caption, text and tool tip of every child that carries
// a resource text.
void translateControls(QWidget* root);

// A modal message box with the plug-in's title "20952::Orvex Quelo-4 Plus Plug-In".
void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& resourceText,
                 const QStringList& parameters = {});

} // namespace vti::dialogs
