/*
 * Shows a status text beside a coloured judgement label and works out how much space they need.
 * Both setters update the labels first and then emit contentChanged, so a handler that calls
 * fitsIn or heightFor measures the new content. Those two share textRoom, which gives the text
 * less width while the judgement is showing.
 */
#include "host/TgStatusPanel.h"
#include "host/ResultStatus.h"
#include "platform/grid/DesignFont.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <algorithm>
#include <QLabel>

namespace orvex {

namespace {
// Room between the panel's frame and its texts, pixels.
constexpr int kMarginX = 4;
constexpr int kMarginY = 2;
} // namespace

TgStatusPanel::TgStatusPanel(QWidget* parent) : QFrame(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    m_text = new QLabel(this);
    m_text->setObjectName("statusText");
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_judgement = new QLabel(this);
    m_judgement->setObjectName("judgement");
    m_judgement->setAlignment(Qt::AlignCenter);
    m_judgement->setMinimumWidth(70);
    // Without a judgement the text has the whole panel: the toolbar is tight at its designed width.
    m_judgement->hide();
    // Starts from the label's current font, so the panel's font is kept and only the weight
    // changes.
    QFont bold = m_judgement->font();
    bold.setBold(true);
    m_judgement->setFont(bold);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kMarginX, kMarginY, kMarginX, kMarginY);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_judgement);
}

QString TgStatusPanel::Text() const {
    return m_text->text();
}
void TgStatusPanel::setText(const QString& text) {
    m_text->setText(text);
    emit contentChanged();
}

int TgStatusPanel::textRoom(int width) const {
    int room = width - 2 * frameWidth() - 2 * kMarginX;
    // isHidden tells whether the label itself was hidden, so the sum also holds before the panel
    // is on screen.
    if (!m_judgement->isHidden())
        room -= std::max(m_judgement->minimumWidth(), m_judgement->sizeHint().width()) + layout()->spacing();
    return room;
}

bool TgStatusPanel::fitsIn(const QSize& panel) const {
    if (m_text->text().isEmpty()) return true;
    const int room = textRoom(panel.width());
    if (room <= 0) return false;
    const QFontMetrics fm(m_text->font());
    // The height of 100000 leaves wrapping limited by width alone. A single word wider than the
    // room can't wrap, which is why the width is checked as well as the height.
    const QRect wrapped = fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, m_text->text());
    return wrapped.width() <= room && wrapped.height() <= panel.height() - 2 * frameWidth() - 2 * kMarginY;
}

int TgStatusPanel::heightFor(int width) const {
    const QFontMetrics fm(m_text->font());
    // At least one pixel, so a very narrow panel still gives a usable rectangle to wrap in.
    const int room = std::max(1, textRoom(width));
    const int text = fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, m_text->text()).height();
    const int judgement = m_judgement->isHidden() ? 0 : m_judgement->sizeHint().height();
    // The font height keeps room for one line when the text is empty.
    return std::max({text, judgement, fm.height()}) + 2 * frameWidth() + 2 * kMarginY;
}

void TgStatusPanel::setResult(long result) {
    m_result = result;
    // Indexed by the result value, so the order of the entries must follow the status codes. The
    // table is read only when judged is true.
    static const struct {
        const char* text;
        QColor back;
    } looks[] = {{"", QColor()},
                 {"Passed", QColor(0, 160, 0)},
                 {"Failed", QColor(210, 0, 0)},
                 {"Aborted", QColor(128, 128, 128)},
                 {"Not judged", QColor(176, 96, 0)}};
    // A result not run yet shows nothing; one whose run left figures unmeasured says so.
    const bool judged = result >= resultstatus::kPassed && result <= resultstatus::kInconclusive;
    m_judgement->setText(judged ? QString::fromLatin1(looks[result].text) : QString());
    m_judgement->setVisible(judged);
    m_judgement->setStyleSheet(
        judged ? QStringLiteral("color: white; background: %1;").arg(looks[result].back.name()) : QString());
    emit contentChanged();
}

QString TgStatusPanel::resultText() const {
    return m_judgement->text();
}

} // namespace orvex
