#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QPaintDevice;

namespace orvex {

// The table font of the report writer in its sizes and styles, measured on the writer's own
// device. A report's tables print the same few words and numbers again and again: each text's
// width is measured once per font and kept, which makes setting a cell a matter of sums.
class ReportTextMeasure {
public:
    // `base` is the table font at its normal size; `device` the device the texts are drawn on.
    ReportTextMeasure(const QFont& base, QPaintDevice* device);
    ~ReportTextMeasure();

    // A style: bold and italic; underlining changes no width.
    static int styleOf(bool bold, bool italic) { return (bold ? 1 : 0) | (italic ? 2 : 0); }

    // The font in `points` (a quarter point at least apart) and a style, underlined if asked.
    QFont font(double points, int style, bool underline = false);
    double width(const QString& text, double points, int style);
    double ascent(double points);
    double height(double points);
    double lineSpacing(double points);

private:
    struct Face {
        QFont font;
        std::unique_ptr<QFontMetricsF> metrics;
        QHash<QString, double> widths;
    };
    Face& face(double points, int style);

    QFont m_base;
    QPaintDevice* m_device;
    // By quarter point and style.
    QHash<int, std::shared_ptr<Face>> m_faces;
};

} // namespace orvex
