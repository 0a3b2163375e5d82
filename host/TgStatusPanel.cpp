#include "host/TgStatusPanel.h"
#include "platform/grid/DesignFont.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <algorithm>
#include <QLabel>

namespace orvex {

TgStatusPanel::TgStatusPanel(QWidget* parent) : QFrame(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    m_text = new QLabel(this);
    m_text->setObjectName("statusText");
    m_text->setTextFormat(Qt::PlainText);
    // Two lines fit the toolbar's height: a status wraps rather than being cut at the designed width.
    m_text->setWordWrap(true);
    m_text->installEventFilter(this);
    m_judgement = new QLabel(this);
    m_judgement->setObjectName("judgement");
    m_judgement->setAlignment(Qt::AlignCenter);
    m_judgement->setMinimumWidth(70);
    // Without a judgement the text has the whole panel: the toolbar is tight at its designed width.
    m_judgement->hide();
    QFont bold = m_judgement->font();
    bold.setBold(true);
    m_judgement->setFont(bold);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_judgement);
}

QString TgStatusPanel::Text() const {
    return m_fullText;
}
void TgStatusPanel::setText(const QString& text) {
    m_fullText = text;
    showText();
}

bool TgStatusPanel::eventFilter(QObject* watched, QEvent* event) {
    // The label's room changes with the panel and with the judgement beside it.
    if (watched == m_text && event->type() == QEvent::Resize) showText();
    return QFrame::eventFilter(watched, event);
}

void TgStatusPanel::showText() {
    const QFontMetrics fm(m_text->font());
    const QRect room = m_text->contentsRect();
    const QRect wrapped = fm.boundingRect(QRect(0, 0, std::max(1, room.width()), 100000), Qt::TextWordWrap, m_fullText);
    const bool fits = room.width() <= 0 || (wrapped.width() <= room.width() && wrapped.height() <= room.height());
    m_text->setText(fits ? m_fullText : fm.elidedText(m_fullText, Qt::ElideRight, room.width()));
    m_text->setToolTip(fits ? QString() : m_fullText);
}

void TgStatusPanel::setResult(long result) {
    m_result = result;
    static const struct {
        const char* text;
        QColor back;
    } looks[] = {{"", QColor()},
                 {"Passed", QColor(0, 160, 0)},
                 {"Failed", QColor(210, 0, 0)},
                 {"Aborted", QColor(128, 128, 128)}};
    const bool judged = result >= 1 && result <= 3;
    m_judgement->setText(judged ? QString::fromLatin1(looks[result].text) : QString());
    m_judgement->setVisible(judged);
    m_judgement->setStyleSheet(
        judged ? QStringLiteral("color: white; background: %1;").arg(looks[result].back.name()) : QString());
}

QString TgStatusPanel::resultText() const {
    return m_judgement->text();
}

} // namespace orvex
