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

} // namespace orvex::app
