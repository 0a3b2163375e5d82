#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QWidget;
class QToolBar;

namespace orvex {

// The host's language service, one application-wide object. A resource text is a key, "::" and
// the English default ("20227::Test in progress, press stop to discontinue"). Translate gives
// the entry of the key in the table of the module and the current language when there is one,
// else the default; then "%%1", "%%2", ... are replaced by the parameters in order. A text
// without "::" is only filled in. The key "00000" is never looked up.
class HostTranslator {
public:
    static QString Translate(const QString& moduleKey, const QString& text, const QStringList& parameters = {});

    // Replace every caption, title, tooltip and item text of the widget and all its children
    // that is a resource text.
    static void TranslateControls(const QString& moduleKey, QWidget* root);
    static void TranslateToolbar(const QString& moduleKey, QToolBar* toolbar);

    // The language of the user interface: the name of its language folder ("English" unless the
    // environment settings say otherwise).
    static QString language();
    static void setLanguage(const QString& language);

    // Tables: key -> text, per module key and language.
    static void setTable(const QString& moduleKey, const QString& language, const QHash<QString, QString>& table);
    // Reads a table file: UTF-8 lines "key<TAB>text"; blank lines and lines starting with "#" are
    // skipped; "\t" and "\n" in a text stand for a tab and a line feed. False when the file cannot
    // be read (the table is then left as it was).
    static bool loadTable(const QString& moduleKey, const QString& language, const QString& path);
    static void clearTables();

    // True when the text has the form key "::" text with a key of letters and digits.
    static bool isResourceText(const QString& text);
    // "%%1".."%%9" replaced by the parameters; a missing parameter leaves its marker.
    static QString fillParameters(const QString& text, const QStringList& parameters);
};

} // namespace orvex
