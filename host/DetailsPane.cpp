/*
 * Draws a content frame with a header strip to its right and switches the pane between its open
 * width and the strip alone. The button, the container's property and resizing all end in arrange,
 * which places the children from the current width and state. The open width is remembered in
 * m_openWidth whenever the pane narrows itself.
 */
#include "host/DetailsPane.h"

#include "platform/automation/ClassFactory.h"
#include "platform/grid/Twips.h"
#include "platform/grid/DesignFont.h"

#include <QFrame>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

namespace orvex {

DetailsPane::DetailsPane(QWidget* parent)
    : QWidget(parent), m_content(new QFrame(this)), m_header(new QFrame(this)),
      m_button(new QToolButton(m_header)) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    // Only the strip and, expanded, the content area are drawn; the rest shows the container.
    m_content->setFrameShape(QFrame::StyledPanel);
    m_content->setFrameShadow(QFrame::Sunken);
    m_content->setAutoFillBackground(true);
    m_content->setBackgroundRole(QPalette::Window);
    m_header->setFrameShape(QFrame::StyledPanel);
    m_header->setFrameShadow(QFrame::Raised);
    m_header->setAutoFillBackground(true);
    m_header->setBackgroundRole(QPalette::Mid);
    m_button->setObjectName(QStringLiteral("expandCollapse"));
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    connect(m_button, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    arrange();
}

DetailsPane::~DetailsPane() = default;

void DetailsPane::registerClass() {
    // Checked first, so repeated calls register the control once.
    if (!ClassFactory::instance().hasControl(QString::fromLatin1(kProgId)))
        ClassFactory::instance().registerControl(
            QString::fromLatin1(kProgId),
            [](QWidget* parent) -> QWidget* { return new DetailsPane(parent); });
}

void DetailsPane::setExpanded(bool expanded) {
    if (expanded == m_expanded) return;
    // The state must change before the resize: resizeEvent reads it and would narrow a pane still
    // marked collapsed.
    m_expanded = expanded;
    if (expanded && m_openWidth > 0) resize(m_openWidth, height());
    narrowWhenCollapsed();
    arrange();
    emit ControlEvent(QString::fromLatin1(kExpandCollapse));
}

void DetailsPane::setVisible(bool visible) {
    QWidget::setVisible(visible);
    if (visible) narrowWhenCollapsed();
}

int DetailsPane::headerPixels() const {
    return twips::toPixelsX(kHeaderWidth);
}

int DetailsPane::openWidthPixels() const {
    // A pane as wide as its strip reports the remembered width. At 15 twips a pixel, a remembered
    // 200 pixels are 3000 twips, so ContentWidth gives 3000 - 225 = 2775.
    return width() == headerPixels() && m_openWidth > 0 ? m_openWidth : width();
}

void DetailsPane::narrowWhenCollapsed() {
    // The width test also ends the recursion, since the resize below comes back here through
    // resizeEvent. A hidden pane keeps its full width until shown.
    if (m_expanded || !isVisible() || width() == headerPixels()) return;
    m_openWidth = width();
    resize(headerPixels(), height());
}

int DetailsPane::ContentWidth() const {
    return std::max(0, twips::fromPixelsX(openWidthPixels()) - kHeaderWidth);
}

int DetailsPane::ContentHeight() const {
    return twips::geometryOf(this).height();
}

void DetailsPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_expanded) m_openWidth = width();
    // A width given while collapsed is the width to open to.
    narrowWhenCollapsed();
    arrange();
}

void DetailsPane::arrange() {
    const int header = headerPixels();
    const int contentWidth = std::max(0, width() - header);
    m_header->setGeometry(contentWidth, 0, header, height());
    // The button is twice as tall as the strip is wide, or as tall as a lower pane.
    m_button->setGeometry(0, 0, header, std::min(height(), 2 * header));
    // The arrow points the way the pane will go.
    m_button->setArrowType(m_expanded ? Qt::RightArrow : Qt::LeftArrow);
    m_content->setGeometry(0, 0, contentWidth, height());
    m_content->setVisible(m_expanded);
}

} // namespace orvex
