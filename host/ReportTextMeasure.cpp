/*
 * Creates a font and its metrics on first use for each size and style and keeps them, along with
 * the text widths measured in them.
 */
#include "host/ReportTextMeasure.h"

#include <cmath>

namespace orvex {

ReportTextMeasure::ReportTextMeasure(const QFont& base, QPaintDevice* device)
    : m_base(base), m_device(device) {}

ReportTextMeasure::~ReportTextMeasure() = default;

ReportTextMeasure::Face& ReportTextMeasure::face(double points, int style) {
    const int quarters = static_cast<int>(std::lround(points * 4));
    // The style takes the values 0 to 3, so four keys per quarter point keep all apart: 9 points
    // in bold italic is 36 * 4 + 3 = 147. A size of 9.1 rounds to the same 36 and shares the 9
    // point font.
    const int key = quarters * 4 + style;
    auto it = m_faces.find(key);
    if (it == m_faces.end()) {
        auto f = std::make_shared<Face>();
        f->font = m_base;
        f->font.setPointSizeF(quarters / 4.0);
        f->font.setBold((style & 1) != 0);
        f->font.setItalic((style & 2) != 0);
        f->metrics = std::make_unique<QFontMetricsF>(f->font, m_device);
        it = m_faces.insert(key, f);
    }
    // The hash holds pointers, so a face keeps its address when the hash grows.
    return **it;
}

QFont ReportTextMeasure::font(double points, int style, bool underline) {
    QFont f = face(points, style).font;
    if (underline) f.setUnderline(true);
    return f;
}

double ReportTextMeasure::width(const QString& text, double points, int style) {
    Face& f = face(points, style);
    const auto known = f.widths.constFind(text);
    if (known != f.widths.constEnd()) return *known;
    const double w = f.metrics->horizontalAdvance(text);
    // A report's texts repeat, but a long one seldom does: the table stays bounded.
    if (f.widths.size() > 20000) f.widths.clear();
    f.widths.insert(text, w);
    return w;
}

double ReportTextMeasure::ascent(double points) {
    // Line figures come from the upright, normal weight, so mixed styles share one baseline and
    // spacing.
    return face(points, 0).metrics->ascent();
}

double ReportTextMeasure::height(double points) {
    return face(points, 0).metrics->height();
}

double ReportTextMeasure::lineSpacing(double points) {
    return face(points, 0).metrics->lineSpacing();
}

} // namespace orvex
