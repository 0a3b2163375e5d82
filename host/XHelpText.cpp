/*
 * Builds the help strip and keeps it at the bottom of its parent. setText keeps the given text for
 * Text() and shows a converted copy. Docking runs from setAlign and from the callback given to
 * BottomDock, and both end in dock().
 */
#include "host/XHelpText.h"
#include "host/BottomDock.h"
#include "platform/grid/Twips.h"
#include "platform/grid/DesignFont.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace orvex {

XHelpText::XHelpText(QWidget* parent) : QFrame(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 225)); // the light yellow of help texts
    setPalette(p);
    m_icon = new QLabel(this);
    m_icon->setObjectName("icon");
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    m_icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(side, side));
    m_icon->setAlignment(Qt::AlignTop);
    m_label = new QLabel(this);
    m_label->setObjectName("text");
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(m_icon);
    layout->addWidget(m_label, 1);
    new BottomDock(this, [this] { dock(); });
}

void XHelpText::setText(const QString& text) {
    m_text = text;
    QString shown = text;
    // Replaces a backslash followed by the letter n with a real line feed; m_text keeps the
    // original characters.
    shown.replace(QLatin1String("\\n"), QLatin1String("\n"));
    m_label->setText(shown);
}

QString XHelpText::shownText() const {
    return m_label->text();
}

void XHelpText::setAlign(int align) {
    m_align = align;
    dock();
}

// Does nothing without a parent or with another alignment, so leaving AlignBottom keeps the last
// position. The strip's own height is preserved: in a container 3000 twips high, a strip of 600 is
// placed at top 2400.
void XHelpText::dock() {
    auto* container = parentWidget();
    if (m_align != AlignBottom || !container) return;
    const QRect area = twips::fromPixels(container->rect());
    const int height = twips::geometryOf(this).height();
    twips::place(this, QRect(0, area.height() - height, area.width(), height));
}

} // namespace orvex
