/*
 * Turns resource texts into texts of the current language, either one at a time or in place over a
 * whole widget tree. Translate splits off the key, lookup searches the shared tables by module,
 * language and key, and the parameters go in last, so markers inside a table entry are filled too.
 * A translated widget no longer carries its key, so the tables and the language have to be set
 * before TranslateControls runs; a later change of language does not reach captions already
 * replaced.
 */
#include "host/HostTranslator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QWidget>

namespace orvex {

// The service's state lives behind a function with external linkage: every module that carries
// this library then binds to one copy, the one of the program when it exports its symbols.
namespace detail {
struct TranslatorState {
    QString language = QStringLiteral("English");
    // module key (case-folded) -> language (case-folded) -> key -> text
    QHash<QString, QHash<QString, QHash<QString, QString>>> tables;
};

TranslatorState& hostTranslatorState() {
    static TranslatorState s;
    return s;
}
} // namespace detail

namespace {
detail::TranslatorState& translatorState() { return detail::hostTranslatorState(); }

// Gives a null string when the module, the language or the key has no entry. Translate relies on
// null here: an entry that is merely empty counts as a translation and replaces the default.
QString lookup(const QString& moduleKey, const QString& key) {
    const auto& tables = translatorState().tables;
    auto m = tables.constFind(moduleKey.toCaseFolded());
    if (m == tables.constEnd())
        return {};
    auto l = m->constFind(translatorState().language.toCaseFolded());
    if (l == m->constEnd())
        return {};
    // The key must match exactly, whereas the module and language names are case-folded.
    return l->value(key);
}

QString translateIfResource(const QString& moduleKey, const QString& text) {
    return HostTranslator::isResourceText(text) ? HostTranslator::Translate(moduleKey, text) : text;
}

// Treats this one widget and leaves its children to the caller. Window title, tooltip and status
// tip exist on every widget; of the chain of casts below, only the first branch that fits runs.
void translateWidget(const QString& moduleKey, QWidget* w) {
    w->setWindowTitle(translateIfResource(moduleKey, w->windowTitle()));
    w->setToolTip(translateIfResource(moduleKey, w->toolTip()));
    w->setStatusTip(translateIfResource(moduleKey, w->statusTip()));
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(translateIfResource(moduleKey, label->text()));
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(translateIfResource(moduleKey, button->text()));
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(translateIfResource(moduleKey, group->title()));
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Item texts are changed in place, so the indexes, the current choice and the data stored
        // with the items stay as they were.
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, translateIfResource(moduleKey, combo->itemText(i)));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setPlaceholderText(translateIfResource(moduleKey, edit->placeholderText()));
    else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setTabText(i, translateIfResource(moduleKey, tabs->tabText(i)));
            tabs->setTabToolTip(i, translateIfResource(moduleKey, tabs->tabToolTip(i)));
        }
    } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
        // A column without a header item of its own gives null here and is passed over. Row
        // headers and cells are not translated.
        for (int c = 0; c < table->columnCount(); ++c)
            if (auto* item = table->horizontalHeaderItem(c))
                item->setText(translateIfResource(moduleKey, item->text()));
    } else if (w->inherits("orvex::ListView")) {
        // The list view's captions are its model's header texts.
        if (QAbstractItemModel* model = static_cast<QAbstractItemView*>(w)->model())
            for (int c = 0; c < model->columnCount(); ++c)
                model->setHeaderData(c, Qt::Horizontal,
                                     translateIfResource(moduleKey, model->headerData(c, Qt::Horizontal).toString()));
    }
    // Actions are not widgets, so the search for child widgets does not find them; they are
    // reached through the widgets they were added to. The text goes first because an action
    // without its own tooltip derives one from its text, which is translated by then.
    for (QAction* action : w->actions()) {
        action->setText(translateIfResource(moduleKey, action->text()));
        action->setToolTip(translateIfResource(moduleKey, action->toolTip()));
    }
}
} // namespace

// The first "::" decides: "20227::Stop" passes, "::Stop" fails with sep 0, "Stop" fails with sep
// -1, and "Flow rate::Stop" fails because of the space in the key.
bool HostTranslator::isResourceText(const QString& text) {
    const qsizetype sep = text.indexOf(QStringLiteral("::"));
    if (sep <= 0)
        return false;
    for (qsizetype i = 0; i < sep; ++i)
        if (!text.at(i).isLetterOrNumber())
            return false;
    return true;
}

// Copies the text in a single pass, so a marker that arrives inside a parameter is not replaced in
// its turn. With the parameters "5" and "ml", "%%1 %%2 %%3" becomes "5 ml %%3". Just one digit is
// read, so "%%10" is the first parameter followed by "0".
QString HostTranslator::fillParameters(const QString& text, const QStringList& parameters) {
    if (parameters.isEmpty() || !text.contains(QStringLiteral("%%")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size() && text.at(i + 1) == QLatin1Char('%') &&
            text.at(i + 2).isDigit()) {
            const int n = text.at(i + 2).digitValue();
            if (n >= 1 && n <= parameters.size()) {
                out += parameters.at(n - 1);
                // Leaves i on the digit; the loop's own increment then moves past it.
                i += 2;
                continue;
            }
        }
        // Copies one character only, so "%%%1" gives a percent sign and then the first parameter.
        out += text.at(i);
    }
    return out;
}

QString HostTranslator::Translate(const QString& moduleKey, const QString& text, const QStringList& parameters) {
    if (!isResourceText(text))
        return fillParameters(text, parameters);
    const qsizetype sep = text.indexOf(QStringLiteral("::"));
    const QString key = text.left(sep);
    QString result = text.mid(sep + 2);
    if (key != QStringLiteral("00000")) {
        const QString entry = lookup(moduleKey, key);
        if (!entry.isNull())
            result = entry;
    }
    return fillParameters(result, parameters);
}

void HostTranslator::TranslateControls(const QString& moduleKey, QWidget* root) {
    if (!root)
        return;
    translateWidget(moduleKey, root);
    // findChildren goes through all levels below root but leaves out root itself, hence the
    // separate call before the loop.
    for (QWidget* child : root->findChildren<QWidget*>())
        translateWidget(moduleKey, child);
}

void HostTranslator::TranslateToolbar(const QString& moduleKey, QToolBar* toolbar) {
    TranslateControls(moduleKey, toolbar);
}

QString HostTranslator::language() { return translatorState().language; }

void HostTranslator::setLanguage(const QString& language) {
    translatorState().language = language.isEmpty() ? QStringLiteral("English") : language;
}

// Replaces the whole table of that module and language; entries of an earlier one are not merged
// in. Both names must be folded just as lookup folds them, or the table would not be found.
void HostTranslator::setTable(const QString& moduleKey, const QString& language,
                              const QHash<QString, QString>& table) {
    translatorState().tables[moduleKey.toCaseFolded()][language.toCaseFolded()] = table;
}

bool HostTranslator::loadTable(const QString& moduleKey, const QString& language, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QHash<QString, QString> table;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Splitting at the line feed leaves a carriage return on lines that end in CR LF; it would
        // otherwise become part of the text.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Drops a line without a tab (-1) and one that starts with a tab (0), which has no key.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        QString text = line.mid(tab + 1);
        text.replace(QStringLiteral("\\t"), QStringLiteral("\t")).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        // Spaces around the key are removed, those in the text are kept. When a key occurs twice,
        // the later line wins.
        table.insert(line.left(tab).trimmed(), text);
    }
    // Reached for each file that opens, so one without a usable line installs an empty table and
    // still returns true.
    setTable(moduleKey, language, table);
    return true;
}

// The current language stays set; resource texts fall back to their defaults until tables are set
// again.
void HostTranslator::clearTables() { translatorState().tables.clear(); }

} // namespace orvex
