/*
 * Builds a QFont from the current name, size and styles, with the letter spacing that keeps
 * ligatures out.
 */
#include "host/ReportFont.h"

#include "platform/grid/DesignFont.h"

namespace orvex {

QFont ReportFont::font() const {
    QFont f(designfont::family(m_name));
    f.setPointSizeF(m_size);
    f.setBold(m_bold);
    f.setItalic(m_italic);
    keepLettersApart(f);
    return f;
}

void ReportFont::keepLettersApart(QFont& font) { font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05); }

} // namespace orvex
