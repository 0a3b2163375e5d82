/*
 * Builds a flat tool button; id 7, for example, gets the object name "button7".
 */
#include "host/TgButton.h"

namespace orvex {

TgButton::TgButton(int id, const QString& caption, QWidget* parent) : QToolButton(parent), m_id(id) {
    setObjectName(QStringLiteral("button%1").arg(id));
    setText(caption);
    setToolTip(caption);
    setAutoRaise(true);
}

} // namespace orvex
