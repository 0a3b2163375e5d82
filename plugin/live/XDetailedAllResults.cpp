#include "plugin/live/XDetailedAllResults.h"

#include "common/FPeriodicTimer.h"
#include "common/Guard.h"
#include "host/IMeasurement.h"
#include "host/ITestElement.h"
#include "platform/automation/Runtime.h"
#include "platform/grid/GridControl.h"
#include "platform/grid/Twips.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ChannelKey.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/PluginWhere.h"
#include "plugin/live/XTempResultsFrame.h"
#include "plugin/result/ResultFrame.h"
#include "platform/grid/DesignFont.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <functional>

namespace OrvexQuelo4 {

namespace rt = orvex::rt;

namespace {

const QString kDetailedChname = QStringLiteral("CHNAME");
constexpr int kColumnWidthPx = 123;
// The grid's top and the lists' design width (twips), and how far in from its column's left edge
// a list stands (pixels).
constexpr int kGridTop = 480;
constexpr int kListWidth = 1575;
constexpr int kListInsetPx = 5;

#define WHERE(procedure) PLUGIN_WHERE("XDetailedAllResults", procedure)

// Field i of a record; a record that has no such field is an error of the step that reads it.
// A field of a record; raises when the record has none.
QString field(const orvex::LiveRecordFields& fields, orvex::RecordField f) {
    if (!fields.has(f)) orvex::raise(orvex::err::SubscriptOutOfRange);
    return fields.field(f);
}

// A number field shown with a format pattern; a text that is no number shows as it is.
QString formatted(const QString& text, const QString& pattern) {
    if (!rt::isNumeric(text)) return text;
    return rt::format(rt::parseNumber(text), pattern);
}

// Record field 9 of the dual-flow test: "True" while the primary phase runs.
bool primaryPhase(const QString& flag) {
    const QString f = flag.trimmed();
    if (f.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
    if (f.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return false;
    if (!rt::isNumeric(f)) orvex::raise(orvex::err::TypeMismatch);
    return rt::parseNumber(f) != 0;
}

} // namespace

XDetailedAllResults::XDetailedAllResults(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("XDetailedAllResults"));
    orvex::twips::place(this, QRect(0, 0, 11070, 6555));
    for (int i = 0; i < 3; ++i) {
        auto* list = new QComboBox(this);
        list->setObjectName(QStringLiteral("CmbCh(%1)").arg(i));
        list->setEditable(false);
        orvex::twips::place(list, QRect(1920 + 1920 * i, 120, kListWidth, 315));
        // A user's pick refreshes its column; choices made here call the refresh themselves.
        connect(list, &QComboBox::activated, this, [this, i](int) { CmbCh_Click(i); });
        m_lists[static_cast<size_t>(i)] = list;
    }
    m_grid = new orvex::GridControl(this);
    m_grid->setObjectName(QStringLiteral("vbalGrid0"));
    m_grid->setEditable(false);
    m_grid->setGridLines(true);
    m_grid->setFont(orvex::designfont::standard());
    orvex::twips::place(m_grid, QRect(0, kGridTop, 11055, 6015));
    m_grid->setVisible(false);

    m_timer = new FPeriodicTimer(this);
    connect(m_timer, &FPeriodicTimer::Timer, this, &XDetailedAllResults::Timer1_Timer);
}

XDetailedAllResults::~XDetailedAllResults() = default;

void XDetailedAllResults::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect own = orvex::twips::geometryOf(this);
    orvex::twips::place(m_grid,
                        QRect(0, kGridTop, std::max(0, own.width()), std::max(0, own.height() - kGridTop)));
    fitColumns();
}

void XDetailedAllResults::fitColumns() {
    if (m_grid->columns() < 4) return;
    // The parameters' column as wide as its longest caption needs (its design width at least);
    // the three channels' columns share the rest of the grid's width, each as wide as its
    // heading and values need at least. Only a grid narrower than that scrolls.
    const int room = m_grid->viewport()->width();
    std::array<int, 4> needs{};
    for (int c = 0; c <= 3; ++c) {
        needs[static_cast<size_t>(c)] = m_grid->columnNeededWidth(c + 1);
        m_fittedWidest[static_cast<size_t>(c)] = widestWritten(c + 1);
    }
    const int parameters = std::max(kColumnWidthPx, needs[0]);
    int least = 0;
    for (int c = 1; c <= 3; ++c)
        least = std::max(least, needs[static_cast<size_t>(c)]);
    const int share = std::max(least, (room - parameters) / 3);
    m_grid->setColumnWidth(0, parameters);
    for (int c = 1; c <= 3; ++c)
        // The last column takes what the division leaves over.
        m_grid->setColumnWidth(c, c < 3 ? share : std::max(share, room - parameters - 2 * share));
    // Each list stands over the column it chooses the channel of, a little in from its left, at
    // most as wide as designed.
    for (int i = 0; i < 3; ++i) {
        const int column = i + 1;
        const QPoint left =
            m_grid->viewport()->mapTo(this, QPoint(m_grid->columnViewportPosition(column), 0));
        const int width =
            std::min(orvex::twips::toPixelsX(kListWidth), m_grid->columnWidth(column) - 2 * kListInsetPx);
        CmbCh(i)->setGeometry(left.x() + kListInsetPx, CmbCh(i)->y(), std::max(0, width), CmbCh(i)->height());
    }
}

QStringList XDetailedAllResults::rowCaptions(long testId) {
    switch (testId) {
    case 200:
        return {"20604::Current Pressure", "20605::Peak pressure", "20606::Time of Peak",
                "29548::Time elapsed"};
    case 100:
        return {"20514::Back pressure",    "20506::Instant flow",     "20507::Average flow",
                "20501::Min instant flow", "20502::Max instant flow", "20510::Overall percentage error",
                "20508::Volume",           "29548::Time elapsed"};
    case 300:
        return {"20514::Back pressure",
                "20506::Instant flow",
                "20700::Primary Volume",
                "20701::Secondary Volume",
                "20702::Primary Flow",
                "20703::Secondary Flow",
                "20510::Overall percentage error",
                "29548::Time elapsed"};
    case 400:
        return {"20803::Basal flow rate:", "20800::Volume:", "29551::Bolus count", "29548::Time elapsed"};
    default:
        return {};
    }
}

long XDetailedAllResults::testId() const {
    return m_owner ? m_owner->TestID() : 0;
}

void XDetailedAllResults::Initialize(const std::shared_ptr<orvex::ITestElement>& iteOwner,
                                     const TextCollectionPtr& mComboCollection) {
    (void)mComboCollection;
    const char* where = WHERE("Initialize");
    orvex::guarded(where, [&] {
        m_grid->setVisible(true);
        m_owner = iteOwner;
        for (QComboBox* list : m_lists) {
            const QSignalBlocker quiet(list);
            list->clear();
        }
        m_timer->StartTimer(1000);

        ITestGuide* window = MUtils::GlobalTGObj();
        if (!window) return;
        if (!m_selections) m_selections = std::make_shared<orvex::Collection<int16_t>>();
        const TextCollectionPtr channels = window->TestChannels();
        if (!channels) return;

        const int count = channels->Count();
        int start = 0;
        orvex::step(where, [&] { start = 1 + rt::inStr(channels->Item(1), QStringLiteral("#")); });

        const long type = m_owner ? m_owner->TestID() : 0;
        const auto result = m_owner ? std::dynamic_pointer_cast<ResultFrame>(m_owner->Result()) : nullptr;
        if (m_results.take(type, result)) {
            m_grid->clearGrid(true);
            for (auto& column : m_written)
                column.clear();
        }

        for (int i = 1; i <= count; ++i) {
            orvex::step(where, [&] {
                const QString text = channels->Item(i);
                const int length = std::max(0, static_cast<int>(text.size()) - start);
                const int32_t number = MUtils::LeadingNumber(rt::mid(text, std::max(1, start), length));
                for (QComboBox* list : m_lists) {
                    const QSignalBlocker quiet(list);
                    list->addItem(QString::number(number));
                }
            });
        }
        // The lists show nothing until a choice is made, so the first choice is a change.
        for (QComboBox* list : m_lists) {
            const QSignalBlocker quiet(list);
            list->setCurrentIndex(-1);
        }

        m_grid->addColumn(QStringLiteral("0"), QStringLiteral("Parameters"), 0, kColumnWidthPx);
        for (int c = 1; c <= 3; ++c)
            m_grid->addColumn(QString::number(c), MUtils::translated(QStringLiteral("21002::Channel #")), 0,
                              kColumnWidthPx);
        m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        fitColumns();

        if (count == 1) {
            chooseByCode(0, 0);
            chooseByCode(1, 0);
            chooseByCode(2, 0);
        } else if (count == 2) {
            chooseByCode(0, 0);
            chooseByCode(1, 1);
            chooseByCode(2, 0);
        } else if (count >= 3) {
            chooseByCode(0, 0);
            chooseByCode(1, 1);
            chooseByCode(2, 2);
        }

        if (m_selections->Count() == 0) return;
        for (int k = 0; k < 3; ++k) {
            orvex::step(where, [&] {
                const int saved = m_selections->Item(QString::number(k + 1));
                if (saved != -1 && saved < CmbCh(k)->count()) chooseByCode(k, saved);
            });
        }
    });
}

void XDetailedAllResults::chooseByCode(int index, int position) {
    QComboBox* list = CmbCh(index);
    if (list->currentIndex() == position) return;
    {
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(position);
    }
    CmbCh_Click(index);
}

void XDetailedAllResults::StoreColl() {
    if (!m_selections) return;
    for (const char* key : {"1", "2", "3"})
        if (m_selections->Contains(key)) m_selections->Remove(key);
    for (int k = 0; k < 3; ++k)
        m_selections->Add(static_cast<int16_t>(CmbCh(k)->currentIndex()), QString::number(k + 1));
}

void XDetailedAllResults::DisableTimer() {
    m_timer->StopTimer();
}

void XDetailedAllResults::Timer1_Timer() {
    orvex::guarded(WHERE("Timer1_Timer"), [&] {
        MUtils::FlagCollectionPtr noStop;
        MUtils::UpdateTheCollection(m_channelData, noStop, true);
        CmbCh_Click(0);
        CmbCh_Click(1);
        CmbCh_Click(2);
    });
}

void XDetailedAllResults::keepWritten(int row, int col, const QString& text) {
    if (col < 1 || col > 4 || row < 1) return;
    auto& column = m_written[static_cast<size_t>(col - 1)];
    if (column.size() < static_cast<size_t>(row)) column.resize(static_cast<size_t>(row));
    column[static_cast<size_t>(row - 1)].text = text;
}

int XDetailedAllResults::widestWritten(int column) {
    int widest = 0;
    const QFontMetrics metrics = m_grid->fontMetrics();
    for (WrittenCell& cell : m_written[static_cast<size_t>(column - 1)]) {
        if (cell.text != cell.measured) {
            cell.width = cell.text.isEmpty() ? 0 : metrics.horizontalAdvance(cell.text);
            cell.measured = cell.text;
        }
        widest = std::max(widest, cell.width);
    }
    return widest;
}

void XDetailedAllResults::writeCell(int row, int col, const QString& text) {
    if (m_grid->rows() < row) m_grid->setRows(row);
    m_grid->setCellText(row, col, text);
    keepWritten(row, col, text);
}

void XDetailedAllResults::writeCaption(int row, const QString& resource) {
    if (m_grid->rows() < row) m_grid->setRows(row);
    orvex::GridControl::CellDetails details;
    details.text = MUtils::translated(resource);
    details.align = 0;
    m_grid->setCellDetails(row, 1, details);
    keepWritten(row, 1, details.text);
}

void XDetailedAllResults::CmbCh_Click(int index) {
    const char* where = WHERE("CmbCh_Click");
    orvex::guarded(where, [&] {
        const int column = index + 2;
        m_grid->setVisible(true);
        if (!MUtils::GlobalVTIObj() || !m_channelData) return;
        const QString channel = CmbCh(index)->currentText();
        QString data;
        if (!channel.isEmpty() && m_channelData->Contains(channel)) data = m_channelData->Item(channel);

        const long type = testId();
        const QStringList captions = rowCaptions(type);
        const int rows = static_cast<int>(captions.size());
        if (rows == 0 || channel.isEmpty()) return;
        if (data.isEmpty()) {
            // A channel without data yet shows zeros, once its rows exist; one that waits for its
            // pump or was lost before its first record shows "no reading" in rows of its own, as
            // the live panel does: zeros would read as a pump at rest.
            const bool noReading =
                XTempResultsFrame::channelState(channel.toInt()) != XTempResultsFrame::ChannelState::Measures;
            const QString text =
                noReading ? QString::fromLatin1(XTempResultsFrame::kNoReading) : QStringLiteral("0");
            // Its rows are written as a channel with a record writes them: while no channel of
            // the run has a record, nothing else would, and the grid showed its heads alone.
            if (noReading)
                for (int r = 1; r <= rows; ++r)
                    orvex::step(where, [&] { writeCaption(r, captions.at(r - 1)); });
            if (m_grid->rows() >= 1) {
                for (int r = 1; r <= rows; ++r)
                    writeCell(r, column, text);
                if (noReading) fitColumnsAfterWriting(column);
            }
            return;
        }
        const QStringList records = rt::split(data, QStringLiteral(";"));
        if (records.size() < 2) return;
        const orvex::LiveRecordFields fields(type, records.at(records.size() - 2));
        if (!fields.has(orvex::RecordField::Elapsed)) return;

        for (int r = 1; r <= rows; ++r)
            orvex::step(where, [&] { writeCaption(r, captions.at(r - 1)); });
        for (int r = 1; r <= rows; ++r)
            writeCell(r, column, QStringLiteral("0"));

        switch (type) {
        case 200:
            refreshOcclusion(column, channel, fields);
            break;
        case 100:
            refreshFlow(column, channel, fields);
            break;
        case 300:
            refreshDualFlow(column, channel, fields);
            break;
        case 400:
            refreshPCA(column, fields);
            break;
        default:
            break;
        }
        // The captions and values just written may want wider columns.
        fitColumnsAfterWriting(column);
    });
}

void XDetailedAllResults::fitColumnsAfterWriting(int column) {
    if (m_grid->columns() < 4 || column < 1 || column > 4) return;
    // A column needs what its widest text needs, with margins that do not change: while the
    // widest texts are as wide as at the last fit, the fit would come out the same.
    const bool changed = widestWritten(column) != m_fittedWidest[static_cast<size_t>(column - 1)] ||
                         widestWritten(1) != m_fittedWidest[0];
    if (changed) fitColumns();
}

namespace {

// Walks the channel's measurements in their order. Each one is matched against the codes in
// the order given; the first code that names it (the code, the channel's test number and
// nothing but the store's own name after them) decides the row it writes. The walk ends after
// the measurement of the last code. The store is the channel's own: "CHNAME1" never finds the
// store of channel 10.
void visitMeasurements(const std::shared_ptr<ResultFrame>& result, const QString& channel,
                       const QStringList& codes,
                       const std::function<void(int, const orvex::Variant&)>& write) {
    if (!result) return;
    const auto store = result->ChannelStoreData(result->ReturnChnIndexNumber(kDetailedChname + channel));
    if (!store) return;
    for (const auto& m : store->MeasurementColl()) {
        if (!m) continue;
        const QString key = m->Key();
        for (int c = 0; c < codes.size(); ++c) {
            if (!isKeyOfChannel(key, codes.at(c) + channel, store->Name())) continue;
            write(c, static_cast<const orvex::IMeasurement&>(*m).Value());
            if (c == codes.size() - 1) return;
            break;
        }
    }
}

} // namespace

void XDetailedAllResults::refreshOcclusion(int column, const QString& channel,
                                           const orvex::LiveRecordFields& fields) {
    using F = orvex::RecordField;
    const char* where = WHERE("CmbCh_Click");
    const std::shared_ptr<ResultFrame> occlusion = m_results.of(200);
    orvex::step(where, [&] {
        const QString pressure = field(fields, F::Pressure);
        const QString unit = occlusion ? occlusion->presUnit() : QString();
        if (unit == QLatin1String("psi") || unit == QLatin1String("kPa")) {
            const auto converted = XTempResultsFrame::convertPressure(pressure, unit);
            if (!converted) orvex::raise(orvex::err::TypeMismatch);
            writeCell(1, column, rt::doubleText(*converted));
        } else {
            writeCell(1, column, pressure);
        }
    });
    orvex::step(where, [&] {
        visitMeasurements(occlusion, channel, {QStringLiteral("PKPR"), QStringLiteral("TIMPEAK")},
                          [&](int code, const orvex::Variant& value) {
                              if (code == 0) {
                                  // A peak of 0 leaves the row at 0.
                                  if (value.isEmpty() || (value.isNumber() && value.toDouble() == 0)) return;
                                  writeCell(2, column, value.toString());
                              } else {
                                  writeCell(3, column, value.toString());
                              }
                          });
    });
    orvex::step(where, [&] { writeCell(4, column, field(fields, F::Elapsed)); });
}

void XDetailedAllResults::refreshFlow(int column, const QString& channel,
                                      const orvex::LiveRecordFields& fields) {
    using F = orvex::RecordField;
    const char* where = WHERE("CmbCh_Click");
    orvex::step(where, [&] { writeCell(1, column, field(fields, F::Pressure)); });
    orvex::step(where, [&] {
        writeCell(2, column, formatted(field(fields, F::InstantRate), QStringLiteral("0.000")));
    });
    orvex::step(where, [&] { writeCell(3, column, field(fields, F::AverageRate)); });
    orvex::step(where, [&] {
        static const int rowOf[] = {4, 5, 6};
        visitMeasurements(
            m_results.of(100), channel,
            {QStringLiteral("MIFR"), QStringLiteral("MAFR"), QStringLiteral("OERR")},
            [&](int code, const orvex::Variant& value) { writeCell(rowOf[code], column, value.toString()); });
    });
    orvex::step(where, [&] { writeCell(7, column, field(fields, F::Volume)); });
    orvex::step(where, [&] { writeCell(8, column, field(fields, F::Elapsed)); });
}

void XDetailedAllResults::refreshDualFlow(int column, const QString& channel,
                                          const orvex::LiveRecordFields& fields) {
    using F = orvex::RecordField;
    const char* where = WHERE("CmbCh_Click");
    orvex::step(where, [&] { writeCell(1, column, field(fields, F::Pressure)); });
    orvex::step(where, [&] {
        writeCell(2, column, formatted(field(fields, F::InstantRate), QStringLiteral("0.000")));
    });
    orvex::step(where, [&] {
        static const int rowOf[] = {3, 5, 4, 6, 7};
        visitMeasurements(
            m_results.of(300), channel,
            {QStringLiteral("DPVOL"), QStringLiteral("DPFR"), QStringLiteral("DSVOL"), QStringLiteral("DSFR"),
             QStringLiteral("OERR")},
            [&](int code, const orvex::Variant& value) { writeCell(rowOf[code], column, value.toString()); });
    });
    // While the primary phase runs, the record's own primary volume and rate are newer than any
    // measurement: they go into the primary rows.
    orvex::step(where, [&] {
        if (!primaryPhase(field(fields, F::PrimaryPhase))) return;
        writeCell(3, column, field(fields, F::PrimaryVolume));
        writeCell(5, column, field(fields, F::PhaseRate));
    });
    orvex::step(where, [&] { writeCell(8, column, field(fields, F::Elapsed)); });
}

void XDetailedAllResults::refreshPCA(int column, const orvex::LiveRecordFields& fields) {
    using F = orvex::RecordField;
    const char* where = WHERE("CmbCh_Click");
    orvex::step(where, [&] { writeCell(1, column, field(fields, F::AverageRate)); });
    orvex::step(where, [&] { writeCell(2, column, field(fields, F::Volume)); });
    orvex::step(where, [&] {
        // The last complete bolus entry ("n@...##") names the bolus count.
        const QStringList entries = rt::split(field(fields, F::BolusText), QStringLiteral("##"));
        if (entries.size() < 2) return;
        const QStringList parts = rt::split(entries.at(entries.size() - 2), QStringLiteral("@"));
        if (parts.isEmpty()) return;
        writeCell(3, column, parts.at(0));
    });
    orvex::step(where, [&] { writeCell(4, column, field(fields, F::Elapsed)); });
}

} // namespace OrvexQuelo4

// The trace name macro is this file's own: sources compiled in one batch each define theirs.
#undef WHERE
