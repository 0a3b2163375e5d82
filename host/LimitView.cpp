/*
 * Shows the limits of one chosen standard in an editable table and writes edits straight into the
 * limit objects. Loading limit data fills the choice of standards, and a change of choice rebuilds
 * the table through fillTable. Rows come from the registered measurements or, if there are none,
 * from the standard's own limits; limitOfRow turns a row number back into its limit in both cases.
 * Edits reach cellEdited or expressionChosen, which change the limit and report it to the call
 * back as a "Change" event. m_filling marks table changes made by the code itself, so that they
 * are not taken for edits.
 */
#include "host/LimitView.h"

#include "host/ICallBack.h"
#include "host/ILimit.h"
#include "host/ILimitData.h"
#include "host/IStandard.h"
#include "host/IStandards.h"
#include "host/Limit.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Runtime.h"
#include "platform/grid/DesignFont.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvex {

namespace {
// "<op>Y;X+Y;X+(X*Y%)</op>" -> the expressions; anything else offers the value itself.
QStringList operationsOf(const QString& format) {
    static const QRegularExpression op(QStringLiteral("<op>(.*)</op>"));
    const auto m = op.match(format);
    if (!m.hasMatch())
        return {QStringLiteral("Y")};
    // Empty entries are dropped, so "Y;;X+Y" gives two expressions, and a list of separators alone
    // falls back to "Y".
    QStringList list = m.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return list.isEmpty() ? QStringList{QStringLiteral("Y")} : list;
}

bool isTimeFormat(const QString& format) {
    return format.contains(QStringLiteral("<datatype>4</datatype>"));
}

// "h:mm:ss", "mm:ss" or plain seconds; false for anything else.
bool readTime(const QString& text, double& seconds) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() > 3)
        return false;
    seconds = 0;
    for (const QString& part : parts) {
        if (!rt::isNumeric(part))
            return false;
        // Each further part moves the sum up by a factor of 60: "1:02:03" runs through 1 and 62 to
        // 3723 seconds.
        seconds = seconds * 60 + rt::parseNumber(part);
    }
    return true;
}

// Always writes hours, minutes and seconds, so 3723 becomes "01:02:03". The sign is taken off
// first because division and remainder of a negative number would put a minus into each part.
QString timeText(double seconds) {
    const long total = rt::toLong(seconds);
    const long s = total < 0 ? -total : total;
    return QStringLiteral("%1%2:%3:%4")
        .arg(total < 0 ? QStringLiteral("-") : QString())
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

LimitView::LimitView(QWidget* parent) : QWidget(parent) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Standard:"), this));
    m_standardChoice = new QComboBox(this);
    m_standardChoice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    top->addWidget(m_standardChoice, 1);
    m_newName = new QLineEdit(this);
    m_newName->setPlaceholderText(QStringLiteral("New standard"));
    top->addWidget(m_newName);
    m_addStandard = new QPushButton(QStringLiteral("Add"), this);
    top->addWidget(m_addStandard);
    layout->addLayout(top);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Measurement"), QStringLiteral("High"), QStringLiteral("Low"),
                                        QStringLiteral("Unit"), QStringLiteral("Expression")});
    m_table->horizontalHeader()->setSectionResizeMode(ColCaption, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table, 1);

    connect(m_standardChoice, &QComboBox::currentIndexChanged, this, [this] { fillTable(); });
    // cellChanged also fires when the code sets an item or its text, which is why cellEdited has
    // to check m_filling.
    connect(m_table, &QTableWidget::cellChanged, this, [this](int row, int column) { cellEdited(row, column); });
    connect(m_addStandard, &QPushButton::clicked, this, [this] { addStandard(); });
    connect(m_newName, &QLineEdit::returnPressed, this, [this] { addStandard(); });
}

LimitView::~LimitView() = default;

void LimitView::registerClass() {
    // The check makes a repeated call harmless: the ProgID is registered only if the factory does
    // not have it yet.
    if (!ClassFactory::instance().hasControl(QString::fromLatin1(kProgId)))
        ClassFactory::instance().registerControl(QString::fromLatin1(kProgId),
                                                 [](QWidget* parent) -> QWidget* { return new LimitView(parent); });
}

void LimitView::SetLocked(bool locked) {
    m_locked = locked;
    m_table->setEditTriggers(locked ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
    m_addStandard->setEnabled(!locked);
    m_newName->setEnabled(!locked);
    // Edit triggers do not reach the expression boxes, which are cell widgets; rebuilding the
    // table enables or disables them according to m_locked.
    fillTable();
}

// An object that is not limit data casts to null, which leaves the choice of standards and the
// table empty.
void LimitView::Initialize(const HostObjectPtr& inData) { ReloadLimits(std::dynamic_pointer_cast<ILimitData>(inData)); }

void LimitView::Refresh() { fillTable(); }

void LimitView::SetFocus() { m_table->setFocus(); }

void LimitView::AddMeasurement(const QString& key, const QString& caption, const QString& unit,
                               const QString& format) {
    // Appends without looking for the key, so registering a key twice gives two rows. The first
    // registration switches the table from the standard's limits to the registered measurements.
    m_measurements.push_back({key, caption, unit, operationsOf(format), isTimeFormat(format)});
    fillTable();
}

void LimitView::ReloadLimits(const std::shared_ptr<ILimitData>& limitData) {
    m_limitData = limitData;
    fillStandards();
}

// The index of the choice is used directly as an index into Items(), so fillStandards must add the
// entries in that order and leave none out. Gives null without data or without a selection.
std::shared_ptr<IStandard> LimitView::currentStandard() const {
    if (!m_limitData || !m_limitData->Standards())
        return nullptr;
    const auto items = m_limitData->Standards()->Items();
    const int i = m_standardChoice->currentIndex();
    return i >= 0 && i < static_cast<int>(items.size()) ? items[static_cast<size_t>(i)] : nullptr;
}

void LimitView::fillStandards() {
    const QString before = m_standardChoice->currentText();
    {
        // Clearing and adding entries would otherwise fire currentIndexChanged and rebuild the
        // table in between; it is rebuilt once, after the block.
        QSignalBlocker block(m_standardChoice);
        m_standardChoice->clear();
        if (m_limitData && m_limitData->Standards())
            for (const auto& s : m_limitData->Standards()->Items())
                m_standardChoice->addItem(s->CompleteName().isEmpty()
                                              ? s->AlphaName()
                                              : QStringLiteral("%1 - %2").arg(s->AlphaName(), s->CompleteName()));
        // The selection is kept by its displayed text, as positions may have shifted; if that text
        // is gone, the first standard is chosen, or none in an empty list.
        const int again = m_standardChoice->findText(before);
        m_standardChoice->setCurrentIndex(again >= 0 ? again : (m_standardChoice->count() ? 0 : -1));
    }
    fillTable();
}

// Gives an empty text for a missing limit or a side not in use. The time form depends on the
// registered measurement with the limit's key, so limits shown without registrations appear as
// plain numbers.
QString LimitView::valueText(const std::shared_ptr<ILimit>& limit, int side) const {
    if (!limit || !limit->HasValue(side))
        return {};
    for (const auto& m : m_measurements)
        if (m.key == limit->Key() && m.time)
            return timeText(limit->Value(side));
    return rt::singleText(limit->Value(side));
}

void LimitView::fillTable() {
    m_filling = true;
    m_table->clearContents();
    m_rowLimits.clear();
    const auto standard = currentStandard();
    std::vector<std::tuple<QString, QString, QStringList>> rows; // caption, unit, operations
    if (!m_measurements.empty()) {
        for (const auto& m : m_measurements)
            rows.emplace_back(m.caption, m.unit, m.operations);
    } else if (standard) {
        for (const auto& l : standard->Limits()) {
            // m_rowLimits has to grow in step with rows, because limitOfRow looks up the limit by
            // row number.
            m_rowLimits.push_back(l);
            rows.emplace_back(l->Key(), l->Unit(), QStringList{QStringLiteral("Y"), QStringLiteral("X+Y"),
                                                               QStringLiteral("X+(X*Y%)")});
        }
    }
    // Without a standard the table stays empty even if measurements are registered, as there is
    // nothing to edit.
    m_table->setRowCount(standard ? static_cast<int>(rows.size()) : 0);
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const auto& [caption, unit, operations] = rows[static_cast<size_t>(r)];
        // Only looks the limit up: displaying a measurement must not add a limit to the standard.
        const auto limit = limitOfRow(r, false);
        auto* captionItem = new QTableWidgetItem(caption);
        captionItem->setFlags(captionItem->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(r, ColCaption, captionItem);
        m_table->setItem(r, ColHigh, new QTableWidgetItem(valueText(limit, 0)));
        m_table->setItem(r, ColLow, new QTableWidgetItem(valueText(limit, 1)));
        m_table->setItem(r, ColUnit, new QTableWidgetItem(limit ? limit->Unit() : unit));
        auto* combo = new QComboBox(m_table);
        combo->addItems(operations);
        const QString current = limit && !limit->Expression(0).isEmpty() ? limit->Expression(0) : operations.value(0);
        // An expression that is not on offer is added to the list; a box that is not editable
        // ignores setCurrentText for a text it does not contain.
        if (combo->findText(current) < 0)
            combo->addItem(current);
        combo->setCurrentText(current);
        combo->setEnabled(!m_locked);
        // Connected after the current text is set, so only later choices arrive. The captured row
        // number fits because every refill creates new boxes.
        connect(combo, &QComboBox::currentTextChanged, this,
                [this, r](const QString& expression) { expressionChosen(r, expression); });
        m_table->setCellWidget(r, ColExpression, combo);
    }
    m_filling = false;
}

// Finds the limit behind a row, or null. The create flag matters only for registered measurements,
// whose limit may not exist yet; rows without registrations stand for existing limits.
std::shared_ptr<ILimit> LimitView::limitOfRow(int row, bool create) {
    const auto standard = currentStandard();
    if (!standard || row < 0)
        return nullptr;
    if (m_measurements.empty())
        return row < static_cast<int>(m_rowLimits.size()) ? m_rowLimits[static_cast<size_t>(row)] : nullptr;
    if (row >= static_cast<int>(m_measurements.size()))
        return nullptr;
    const Measurement& m = m_measurements[static_cast<size_t>(row)];
    for (const auto& l : standard->Limits())
        if (l->Key() == m.key)
            return l;
    if (!create)
        return nullptr;
    auto limit = std::make_shared<Limit>();
    limit->Initialize(m.key, m.unit, QString(), QString());
    // The new limit starts with the first expression on offer, the one fillTable already shows for
    // a row without a limit.
    limit->SetExpression(0, m.operations.value(0));
    standard->AddLimit(limit);
    return limit;
}

void LimitView::cellEdited(int row, int column) {
    if (m_filling || m_locked || (column != ColHigh && column != ColLow && column != ColUnit))
        return;
    QTableWidgetItem* item = m_table->item(row, column);
    if (!item)
        return;
    const QString text = item->text().trimmed();
    auto existing = limitOfRow(row, false);
    if (column == ColUnit) {
        auto limit = limitOfRow(row, true);
        if (!limit || limit->Unit() == text)
            return;
        limit->SetUnit(text);
        changed(limit);
        return;
    }
    const int side = column == ColHigh ? 0 : 1;
    const bool time = !m_measurements.empty() && m_measurements[static_cast<size_t>(row)].time;
    double value = 0;
    // An empty text counts as readable because it takes the side out of use. For a time, readTime
    // has already stored the seconds in value; a plain number is parsed further down.
    const bool readable = text.isEmpty() || (time ? readTime(text, value) : rt::isNumeric(text));
    if (!readable) {
        // Refused: the cell shows what the limit holds.
        m_filling = true;
        item->setText(valueText(existing, side));
        m_filling = false;
        return;
    }
    // Emptying a side that is not in use changes nothing, and returning here keeps limitOfRow from
    // creating a limit for it.
    if (text.isEmpty() && (!existing || !existing->HasValue(side)))
        return;
    auto limit = limitOfRow(row, true);
    if (!limit)
        return;
    if (text.isEmpty())
        limit->ClearValue(side);
    else
        limit->SetValue(side, rt::toSingle(time ? value : rt::parseNumber(text)));
    // Writes the stored value back in its standard form, so 90 typed for a time shows as
    // "00:01:30". The flag stops setText from entering this method again.
    m_filling = true;
    item->setText(valueText(limit, side));
    m_filling = false;
    changed(limit);
}

void LimitView::expressionChosen(int row, const QString& expression) {
    if (m_filling || m_locked)
        return;
    auto limit = limitOfRow(row, true);
    // Choosing the expression the limit already has sends no event.
    if (!limit || limit->Expression(0) == expression)
        return;
    limit->SetExpression(0, expression);
    changed(limit);
}

void LimitView::addStandard() {
    const QString name = m_newName->text().trimmed();
    if (m_locked || name.isEmpty() || !m_limitData)
        return;
    if (!m_limitData->CreateStandard(name, name))
        return;
    m_newName->clear();
    fillStandards();
    // Selects the last entry, which relies on a new standard being at the end of Items().
    m_standardChoice->setCurrentIndex(m_standardChoice->count() - 1);
    // This event carries no argument, whereas the one sent for an edited limit passes that limit.
    if (m_callBack)
        m_callBack->SendEvent(QStringLiteral("Change"), {});
}

void LimitView::changed(const std::shared_ptr<ILimit>& limit) {
    if (m_callBack)
        m_callBack->SendEvent(QStringLiteral("Change"), {hostArg(std::static_pointer_cast<IHostObject>(limit))});
}

} // namespace orvex
