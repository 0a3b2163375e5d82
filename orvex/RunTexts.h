#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orvex::app {

// Small texts the headless run's messages and notes are built of.

// "a", "a and b", "a, b and c".
inline QString listed(QStringList texts) {
    const QString last = texts.takeLast();
    return texts.isEmpty() ? last : QStringLiteral("%1 and %2").arg(texts.join(QStringLiteral(", ")), last);
}

// "channel 2", "channels 1 and 3", "channels 1, 2 and 4".
inline QString channelsText(const QList<int>& numbers) {
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return QStringLiteral("%1 %2").arg(texts.size() == 1 ? QStringLiteral("channel") : QStringLiteral("channels"),
                                       listed(texts));
}

// The text begun with a capital, to begin a sentence.
inline QString capitalised(const QString& text) {
    return text.left(1).toUpper() + text.mid(1);
}

// A message that ends in a full stop, to stand inside a sentence.
inline QString withoutFullStop(QString text) {
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The host's notes on a result begin so: a later run, headless or in the window, replaces them.
inline const QString kHeadlessNoteLead = QStringLiteral("Headless run: ");
inline const QString kWindowNoteLead = QStringLiteral("Window run: ");

// The result's comment without the notes of an earlier run, followed by `notes` (each given its
// lead); the user's own lines stay as written, blank lines included.
inline QString withRunNotes(const QString& comment, const QStringList& notes) {
    QStringList lines = comment.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) {
        return line.startsWith(kHeadlessNoteLead) || line.startsWith(kWindowNoteLead);
    });
    if (lines == QStringList{QString()}) lines.clear();
    return (lines + notes).join(QLatin1Char('\n'));
}

} // namespace orvex::app
