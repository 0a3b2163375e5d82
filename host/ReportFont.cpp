#include "host/ReportFont.h"

namespace orvex {

QFont ReportFont::font() const {
    QFont f(m_name);
    f.setPointSizeF(m_size);
    f.setBold(m_bold);
    f.setItalic(m_italic);
    keepLettersApart(f);
    return f;
}

void ReportFont::keepLettersApart(QFont& font) { font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05); }

} // namespace orvex
