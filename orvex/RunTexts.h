#pragma once

#include <QString>
#include <QStringList>

namespace orvex::app {

// Small texts the headless run's messages and notes are built of.

// "a", "a and b", "a, b and c".
inline QString listed(QStringList texts) {
    const QString last = texts.takeLast();
    return texts.isEmpty() ? last : QStringLiteral("%1 and %2").arg(texts.join(QStringLiteral(", ")), last);
}

// A message that ends in a full stop, to stand inside a sentence.
inline QString withoutFullStop(QString text) {
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace orvex::app
