#include "plugin/foundation/XText.h"

#include "common/Guard.h"
#include "platform/color/OleColor.h"
#include "platform/grid/Twips.h"
#include "plugin/foundation/PluginWhere.h"
#include "platform/grid/DesignFont.h"

#include <algorithm>

#include <QCoreApplication>
#include <QLabel>
#include <QResizeEvent>

#define XTEXT_WHERE(procedure) PLUGIN_WHERE("XText", procedure)

namespace {

// The design, in twips.
constexpr QRect kControl(0, 0, 1860, 645);
constexpr QRect kLabel(120, 120, 1635, 195);
constexpr int kLineLeft = 120;
constexpr int kLineRight = 1560;
constexpr int kLineTop = 480;
constexpr uint32_t kAlertText = 0xFF0000;       // blue
constexpr uint32_t kAlertBackground = 0xC0FFFF; // light yellow

void paintBackground(QWidget* w, uint32_t ole) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, orvex::ole::toColor(ole));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A line one pixel high from (left, top) to (right, top).
void placeLine(QWidget* line, int left, int top, int right) {
    orvex::twips::place(line, QRect(left, top, right - left, orvex::twips::perPixelY()));
}

} // namespace

XText::XText(QWidget* parent) : QWidget(parent) {
    m_label = new QLabel(QStringLiteral("Display Text"), this);
    m_label->setObjectName(QStringLiteral("lblText"));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label->setAutoFillBackground(false);
    m_line = new QWidget(this);
    m_line->setObjectName(QStringLiteral("liHorz"));
    paintBackground(m_line, m_lineColor);
    orvex::twips::place(this, kControl);
    orvex::twips::place(m_label, kLabel);
    placeLine(m_line, kLineLeft, kLineTop, kLineRight);
}

namespace {

// A unit written with a slash between letters ("ml/hr") is one word to a reader, but line
// breaking may split it after the slash. An invisible word joiner after such a slash keeps it on
// one line; the text reads the same.
QString keepSlashedWordsWhole(const QString& text) {
    constexpr QChar kWordJoiner(0x2060);
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text.at(i);
        if (text.at(i) == QLatin1Char('/') && i > 0 && i + 1 < text.size() && text.at(i - 1).isLetter() &&
            text.at(i + 1).isLetter())
            out += kWordJoiner;
    }
    return out;
}

} // namespace

void XText::HeaderCaption(const QString& sName) {
    orvex::guarded(XTEXT_WHERE("HeaderCaption"), [&] {
        m_label->setText(m_label->wordWrap() ? keepSlashedWordsWhole(sName) : sName);
        fitLabel();
    });
}

void XText::LineColor(uint32_t lColor) {
    orvex::guarded(XTEXT_WHERE("LineColor"), [&] {
        m_lineColor = lColor;
        paintBackground(m_line, lColor);
    });
}

void XText::InitializeLabel() {
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, orvex::ole::toColor(kAlertText));
    p.setColor(QPalette::Window, orvex::ole::toColor(kAlertBackground));
    m_label->setPalette(p);
    m_label->setAutoFillBackground(true);
    paintBackground(this, kAlertBackground);
    QFont f = orvex::designfont::standard();
    f.setPointSize(10);
    m_label->setFont(f);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_autoSize = true;
    fitLabel();
}

void XText::LineDisplay(bool show) {
    orvex::guarded(XTEXT_WHERE("LineDisplay"), [&] { m_line->setVisible(show); });
}

void XText::ResizeCtl() {
    // A resize the container made earlier and a hidden control has not seen yet is its own.
    deliverPendingResize();
    m_resizing = true;
    const QRect label = orvex::twips::geometryOf(m_label);
    const QRect own = orvex::twips::geometryOf(this);
    orvex::twips::place(this, QRect(own.x(), own.y(), label.width() + 50, label.height() + 50));
    orvex::twips::place(m_label, QRect(10, label.y(), label.width(), label.height()));
    deliverPendingResize();
    m_resizing = false;
}

void XText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_resizing) return;
    orvex::guarded(XTEXT_WHERE("UserControl_Resize"), [&] { layoutForSize(); });
}

void XText::layoutForSize() {
    const QRect own = orvex::twips::geometryOf(this);
    const int width = own.width();
    const int height = own.height();
    // 50 twips down, unless the control is too low for that and its text: then the text moves up
    // as far as it must to show whole (a combined caption over a low grid header). A wrapping
    // caption takes the lines it needs at the control's width.
    const int textHeight = orvex::twips::fromPixelsY(
        m_label->wordWrap() && !m_autoSize ? m_label->heightForWidth(orvex::twips::toPixelsX(width))
                                           : m_label->fontMetrics().height());
    const int top = std::clamp(height - 10 - textHeight, 0, 50);
    orvex::twips::place(m_label, QRect(0, top, width, height - 10));
    fitLabel();
    placeLine(m_line, 0, height - 10, width);
    m_line->hide();
}

void XText::fitLabel() {
    if (!m_autoSize) return;
    const QRect r = orvex::twips::geometryOf(m_label);
    int width = r.width();
    int height;
    if (m_label->wordWrap()) {
        // Wrapped text keeps the label's width and takes the height it needs.
        height = orvex::twips::fromPixelsY(m_label->heightForWidth(orvex::twips::toPixelsX(width)));
    } else {
        const QSize hint = m_label->sizeHint();
        width = orvex::twips::fromPixelsX(hint.width());
        height = orvex::twips::fromPixelsY(hint.height());
    }
    orvex::twips::place(m_label, QRect(r.x(), r.y(), width, height));
}

void XText::deliverPendingResize() {
    // A hidden widget hears of a new size only when it is shown; the layout must follow now.
    if (!testAttribute(Qt::WA_PendingResizeEvent)) return;
    setAttribute(Qt::WA_PendingResizeEvent, false);
    QResizeEvent event(size(), size());
    QCoreApplication::sendEvent(this, &event);
}
