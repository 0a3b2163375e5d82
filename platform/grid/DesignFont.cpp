/*
 * Maps the designed font families to the installed face and builds fonts and style sheet text from
 * them. The other functions go through family, so a new substitution belongs there.
 */
#include "platform/grid/DesignFont.h"

namespace orvex::designfont {

QString family(const QString& designedFamily) {
    static const QString narrow = QStringLiteral("Liberation Sans");
    const QString f = designedFamily.trimmed().toLower();
    if (f == QLatin1String("ms sans serif") || f == QLatin1String("microsoft sans serif") ||
        f == QLatin1String("tahoma") || f == QLatin1String("arial") || f == QLatin1String("verdana") ||
        f == QLatin1String("arial black") || f.isEmpty())
        return narrow;
    // A family not listed is handed back as given, untrimmed and in its own case.
    return designedFamily;
}

QFont font(const QString& designedFamily, double points, bool bold) {
    QFont f(family(designedFamily));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    // The mapping drops the heavy face of "Arial Black", so its weight is brought back as bold
    // even when the caller passes bold as false.
    const bool black = designedFamily.trimmed().compare(QLatin1String("Arial Black"), Qt::CaseInsensitive) == 0;
    if (bold || black)
        f.setBold(true);
    return f;
}

QFont standard() { return font(QStringLiteral("MS Sans Serif"), 8.25); }

QString styleSheet(const QFont& font) {
    return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
        .arg(font.family())
        .arg(font.pointSizeF())
        .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"));
}

} // namespace orvex::designfont
