/*
 * Fills and runs a result page whose graphs are described by a table of entries that the derived
 * class passes in. Initialize turns the host object into a result, adds one menu row per entry and
 * channel, then shows the first row as if it had been clicked. A row's key selects the entry and
 * its tag the channel, so the click and check handlers find their waveform from the row alone. The
 * busy flag spans filling and drawing, and keeps the graph's own change signals from reaching the
 * host.
 */
#include "plugin/views/XDetailedResultPage.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "graph/ui/XGraph.h"
#include "host/HostTranslator.h"
#include "host/ICallBack.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/IStandards.h"
#include "host/ITestElement.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/grid/DesignFont.h"
#include "platform/grid/Twips.h"
#include "platform/listview/CheckList.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/result/ResultFrame.h"

#include <QFrame>
#include <QPalette>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace OrvexQuelo4 {

namespace {
const QString kChange = QStringLiteral("Change");
const QString kStandardChange = QStringLiteral("StandardSelectionChange");
constexpr uint32_t kDividerColor = 0x00808080;
// Places as designed, twips.
const QRect kMenuDesign(0, 0, 1575, 2895);
const QRect kCommentDesign(1800, 1320, 7575, 1575);
const QRect kGraphDesign(1800, 0, 7575, 1215);
const QRect kDividerDesign(1680, 0, 30, 2880);

// Matches anywhere in the key, so "flc3" has "flc". A new prefix must not occur inside another
// entry's key.
bool has(const QString& key, const char* what) {
    return key.contains(QLatin1String(what), Qt::CaseSensitive);
}
} // namespace

XDetailedResultPage::XDetailedResultPage(QWidget* parent, const char* className, ResultOf resultOf,
                                         std::vector<GraphEntry> entries, unsigned quirks)
    : QWidget(parent), m_className(className), m_resultOf(resultOf), m_entries(std::move(entries)),
      m_quirks(quirks), m_menu(new orvex::CheckList(this)), m_comment(new QTextEdit(this)),
      m_graph(new XGraph(this)), m_divider(new QFrame(this)), m_backColor(orvex::ole::SysButtonFace) {
    setFont(orvex::designfont::standard()); // the forms' font, inherited by every control on it
    setAutoFillBackground(true);
    setBackColor(orvex::ole::SysButtonFace);
    m_menu->setObjectName(QStringLiteral("lvwMenu"));
    // The graph names differ at their ends ("... Instant flow vs Time", "... Average flow vs
    // Time"): an entry too long for the list wraps and its row grows, so each is read whole.
    m_menu->setWrapsText(true);
    orvex::twips::place(m_menu, kMenuDesign);
    m_comment->setObjectName(QStringLiteral("txtComment"));
    m_comment->setFrameShape(QFrame::NoFrame);
    m_comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_comment->setLineWrapMode(QTextEdit::WidgetWidth);
    orvex::twips::place(m_comment, kCommentDesign);
    m_graph->setObjectName(QStringLiteral("xgrGraph"));
    m_graph->setBackColor(kGraphBackColor);
    orvex::twips::place(m_graph, kGraphDesign);
    m_divider->setObjectName(QStringLiteral("lnDiv"));
    m_divider->setAutoFillBackground(true);
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, orvex::ole::toColor(kDividerColor));
    m_divider->setPalette(line);
    orvex::twips::place(m_divider, kDividerDesign);
    // The divider's place is kept twice, as a frame on the page and as this line in twips;
    // resizeEvent must move both together.
    m_dividerLine = QLine(1680, 0, 1680, 2880);

    // The handlers can raise, so guarded stands between them and Qt's signal delivery and gets the
    // procedure's name for the error.
    connect(m_menu, &orvex::ListView::itemClick, this, [this](orvex::ListRow* row) {
        orvex::guarded(where("lvwMenu_ItemClick").constData(), [&] { lvwMenu_ItemClick(row); });
    });
    connect(m_menu, &orvex::ListView::itemCheck, this, [this](orvex::ListRow* row) {
        orvex::guarded(where("lvwMenu_ItemCheck").constData(), [&] { lvwMenu_ItemCheck(row); });
    });
    connect(m_graph, &XGraph::Change, this, &XDetailedResultPage::xgrGraph_Change);

    // UserControl_Initialize.
    orvex::step(where("UserControl_Initialize").constData(),
                [&] { orvex::HostTranslator::TranslateControls(OrvexQuelo4::MUtils::moduleKey(), this); });
    m_graph->raise();
    orvex::twips::place(this, QRect(0, 0, kWidthTwips, kHeightTwips));
}

// The page is the connection's context object, but Qt would drop the connection only in ~QObject,
// after the page's members are gone. Disconnecting here keeps a late host event from reaching
// them.
XDetailedResultPage::~XDetailedResultPage() {
    disconnect(m_callBackConnection);
}

// Gives names such as "OrvexQuelo4.XDetailedResultFlow.lvwMenu_ItemClick". The array is returned
// by value: constData() may be used directly within one call, but a pointer kept for longer needs
// the array in a local variable, as wName is in the procedures below.
QByteArray XDetailedResultPage::where(const char* procedure) const {
    return QByteArray("OrvexQuelo4.") + m_className + '.' + procedure;
}

QString XDetailedResultPage::translated(const char* resource) {
    return OrvexQuelo4::MUtils::translated(QString::fromLatin1(resource));
}

void XDetailedResultPage::SetCallBack(const std::shared_ptr<orvex::ICallBack>& icb) {
    // The old connection goes first, otherwise a second call would leave the page listening to two
    // hosts, or twice to the same one. A null callback just detaches the page.
    disconnect(m_callBackConnection);
    m_callBack = icb;
    if (m_callBack)
        m_callBackConnection = connect(m_callBack.get(), &orvex::ICallBack::ReceivedEvent, this,
                                       [this](const QString& name, const QVariantList& data) {
                                           orvex::guarded(where("mccbCallback_ReceivedEvent").constData(),
                                                          [&] { mccbCallback_ReceivedEvent(name, data); });
                                       });
}

void XDetailedResultPage::SetFocus() {
    orvex::step(where("ICustomControl_SetFocus").constData(),
                [&] { m_menu->setFocus(Qt::OtherFocusReason); });
}

void XDetailedResultPage::Initialize(const orvex::HostObjectPtr& vInData) {
    orvex::guarded(where("ICustomControl_Initialize").constData(), [&] { initializePage(vInData); });
}

// Qt keeps child widgets in stacking order and raise() moves a widget to the end of the list, so
// the higher index is the one in front. Visibility plays no part in the answer.
QWidget* XDetailedResultPage::frontControl() const {
    const QObjectList& order = children();
    return order.indexOf(m_graph) > order.indexOf(m_comment) ? static_cast<QWidget*>(m_graph)
                                                             : static_cast<QWidget*>(m_comment);
}

void XDetailedResultPage::setBackColor(uint32_t ole) {
    // The OLE value is kept beside the palette, which holds just the converted colour.
    m_backColor = ole;
    QPalette p = palette();
    p.setColor(QPalette::Window, orvex::ole::toColor(ole));
    setPalette(p);
}

void XDetailedResultPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    orvex::step(where("UserControl_Resize").constData(), [&] {
        const QRect inner = orvex::twips::geometryOf(this);
        const float w = static_cast<float>(inner.width());
        const float h = static_cast<float>(inner.height());
        // The list takes 22 percent of the width and the display starts 60 twips after it. With a
        // width of 10000 the list gets 2200, the divider covers 2200 to 2230, and the display
        // starts at 2260 and is 7740 wide. Comment and graph share that rectangle, so stacking
        // order decides which is seen.
        const float listWidth = w * 0.22f;
        const int lw = static_cast<int>(std::lround(listWidth));
        const int height = static_cast<int>(std::lround(h));
        orvex::twips::place(m_menu, QRect(0, 0, lw, height));
        m_menu->setColumnWidthTwips(1, lw);
        m_dividerLine = QLine(lw, 0, lw, height);
        orvex::twips::place(m_divider, QRect(lw, 0, 30, height));
        const int left = static_cast<int>(std::lround(listWidth + 60));
        const QRect display(left, 0, static_cast<int>(std::lround(w)) - left, height);
        orvex::twips::place(m_comment, display);
        orvex::twips::placeAndNotify(m_graph, display);
    });
}

// ------------------------------------------------------------------ shared steps

ResultFrame& XDetailedResultPage::result() const {
    // Turns an absent result into an ObjectRequired error, which ends the step that asked for it
    // instead of dereferencing null.
    if (!m_result) orvex::raise(orvex::err::ObjectRequired);
    return *m_result;
}

std::shared_ptr<CDynamicArray> XDetailedResultPage::waveOf(int32_t channel, bool average) const {
    return result().ReturnKeyIndexWaveData(QString(), channel, average);
}

QString XDetailedResultPage::headerNameOf(int32_t channel) const {
    const auto store = result().ChannelStoreData(channel);
    if (!store) orvex::raise(orvex::err::ObjectRequired);
    const auto& measurements = store->MeasurementColl();
    // Measurements are numbered from 1. A channel without any, or with a null first one, gets an
    // empty name rather than an error.
    return measurements.Count() >= 1 && measurements.Item(1) ? measurements.Item(1)->Description()
                                                             : QString();
}

// Translates a channel's position into the number kept as its rows' tag, which the click and check
// handlers later pass to wavesOf.
int32_t XDetailedResultPage::listNumberOf(int32_t channel) const {
    const auto store = result().ChannelStoreData(channel);
    if (!store) orvex::raise(orvex::err::ObjectRequired);
    return result().ReturnChnIndexNumber(store->ChannelKey());
}

void XDetailedResultPage::fillComment(const orvex::HostObjectPtr& vInData) {
    const QByteArray wName = where("ICustomControl_Initialize");
    const char* w = wName.constData();
    orvex::step(w, [&] {
        const auto data = std::dynamic_pointer_cast<orvex::IResultData>(vInData);
        if (!data) orvex::raise(orvex::err::ObjectRequired);
        m_comment->setPlainText(data->Comment());
    });
    // Set outside the step, so the box becomes read-only and grey even when the host object holds
    // no result data.
    m_comment->setReadOnly(true);
    QPalette p = m_comment->palette();
    p.setColor(QPalette::Base, orvex::ole::toColor(orvex::ole::SysButtonFace));
    m_comment->setPalette(p);
}

// The comment row's key is plain "cmt" with no channel number, and it follows the channel rows.
// Without comment text there is no row and the box is hidden.
void XDetailedResultPage::addCommentEntry(const orvex::HostObjectPtr& vInData) {
    const QByteArray wName = where("ICustomControl_Initialize");
    orvex::step(wName.constData(), [&] {
        const auto data = std::dynamic_pointer_cast<orvex::IResultData>(vInData);
        if (data && !data->Comment().isEmpty()) {
            m_menu->addRow(QStringLiteral("cmt"), translated("T1708::Comment"))->setChecked(true);
        } else {
            m_comment->setVisible(false);
        }
    });
}

void XDetailedResultPage::finishInitialize() {
    const QByteArray wName = where("ICustomControl_Initialize");
    const char* w = wName.constData();
    const bool any = m_menu->rowCount() > 0;
    m_menu->setVisible(any);
    orvex::step(w, [&] {
        // The graph comes to the front here when channel 1 has an instant waveform; the click
        // below then settles the final view.
        if (any && waveOf(1, false)) {
            m_graph->raise();
            setBackColor(m_graph->BackColor());
        }
    });
    // Adding the channels moved the selection to the first row of each one in turn, so it is put
    // back to row 1.
    orvex::step(w, [&] { m_menu->setSelectedRow(m_menu->rowAt(1)); });
    // Must come before the click below, since lvwMenu_ItemClick returns without drawing while the
    // page is busy.
    m_busy = false;
    if (orvex::ListRow* selected = m_menu->selectedRow())
        orvex::step(w, [&] { lvwMenu_ItemClick(selected); });
}

void XDetailedResultPage::showGraph(EQuelo4GraphType type, const std::shared_ptr<CDynamicArray>& wave,
                                    const QString& title) {
    m_graph->Initialize(type, wave, title);
    setBackColor(m_graph->BackColor());
    m_graph->raise();
}

void XDetailedResultPage::showComment() {
    m_comment->raise();
    setBackColor(orvex::ole::SysButtonFace);
}

std::shared_ptr<orvex::IStandard> XDetailedResultPage::standardOf(const QVariantList& vEventData,
                                                                  bool& hasElement) const {
    const QString alpha = vEventData.value(0).toString();
    const QString complete = vEventData.value(1).toString();
    const auto element = orvex::hostArgObject<orvex::ITestElement>(vEventData.value(2));
    // Set before anything here can raise, so the caller can tell an event without a test element
    // from a lookup that failed. A list that is too short gives empty texts and no element,
    // because value() returns an invalid QVariant past the end.
    hasElement = element != nullptr;
    if (!element) return nullptr;
    const auto limits = element->Limits();
    if (!limits) orvex::raise(orvex::err::ObjectRequired);
    const auto standards = limits->Standards();
    if (!standards) orvex::raise(orvex::err::ObjectRequired);
    return standards->Find(0, alpha, complete);
}

void XDetailedResultPage::xgrGraph_Change() {
    // What the panel reports while the page sets it up is not the user's change.
    if (!m_busy) SendCallbackEvent(kChange);
}

void XDetailedResultPage::SendCallbackEvent(const QString& sEventName) {
    orvex::step(where("SendCallbackEvent").constData(), [&] {
        if (m_callBack) m_callBack->SendEvent(sEventName, QVariantList());
    });
}

// ------------------------------------------------------------------ entries and waveforms

bool XDetailedResultPage::showsAverage() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const GraphEntry& e) { return e.average; });
}

// Each lookup has its own step, so a failure leaves that pointer null and the other waveform is
// still fetched. The average is asked for just on pages with an entry that shows it.
XDetailedResultPage::Waves XDetailedResultPage::wavesOf(int32_t channel, const char* w) const {
    Waves waves;
    orvex::step(w, [&] { waves.instant = waveOf(channel, false); });
    if (showsAverage()) orvex::step(w, [&] { waves.average = waveOf(channel, true); });
    return waves;
}

// The first entry whose prefix occurs in the key wins: "flv2" gives the average entry on the Flow
// page, while "cmt" matches no prefix and gives null.
const XDetailedResultPage::GraphEntry* XDetailedResultPage::entryOf(const QString& key) const {
    for (const GraphEntry& entry : m_entries)
        if (has(key, entry.prefix)) return &entry;
    return nullptr;
}

// The flag is read from the waveform passed in, so an average entry and an instant entry can both
// use FlowCurve without sharing a value.
bool XDetailedResultPage::reportFlag(const CDynamicArray& wave, ReportFlag flag) {
    return flag == ReportFlag::FlowCurve ? wave.FlowCurveOnReport() : wave.TrumpetCurveOnReport();
}

void XDetailedResultPage::setReportFlag(CDynamicArray& wave, ReportFlag flag, bool value) {
    if (flag == ReportFlag::FlowCurve)
        wave.setFlowCurveOnReport(value);
    else
        wave.setTrumpetCurveOnReport(value);
}

void XDetailedResultPage::clearReportFlags(const Waves& waves) {
    for (const GraphEntry& entry : m_entries)
        if (const auto& wave = waves.of(entry)) setReportFlag(*wave, entry.flag, false);
}

void XDetailedResultPage::addChannelEntries(int32_t channel, const Waves& waves, const char* w) {
    const QString number = QString::number(channel);
    QString name;
    orvex::step(w, [&] { name = channelName(channel); });
    // Name and tag are fetched in separate steps: a failure leaves an empty name or a tag of 0,
    // and the rows are still added.
    int32_t tag = 0;
    orvex::step(w, [&] { tag = listNumberOf(channel); });
    // Counts the leading flow-time entries. For flc, flv, trc it is 2, so the graphs are drawn
    // after the flv row and before the trc row; when the table has no other type, they are drawn
    // after the loop.
    size_t flowGraphs = 0;
    while (flowGraphs < m_entries.size() && m_entries[flowGraphs].clickType == egtFlowTime)
        ++flowGraphs;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (i == flowGraphs) drawFlowGraphs(waves, flowGraphs, w);
        const GraphEntry& entry = m_entries[i];
        orvex::step(w, [&] {
            // The row is added before the waveform is checked, so an entry whose waveform is
            // missing still has its row.
            orvex::ListRow* row = m_menu->addRow(entry.prefix + number, name + ' ' + translated(entry.title));
            row->setTag(tag);
            const auto& wave = waves.of(entry);
            if (!wave) orvex::raise(orvex::err::ObjectRequired);
            row->setChecked(reportFlag(*wave, entry.flag));
            if (i == 0) m_menu->setSelectedRow(row);
        });
    }
    if (flowGraphs == m_entries.size()) drawFlowGraphs(waves, flowGraphs, w);
}

void XDetailedResultPage::drawFlowGraphs(const Waves& waves, size_t count, const char* w) {
    m_graph->setVisible(true);
    // Runs from last to first so that the first entry is the one left in the graph: with a count
    // of 2, flv is drawn and then replaced by flc.
    for (size_t i = count; i-- > 0;) {
        const GraphEntry& entry = m_entries[i];
        orvex::step(w, [&] { m_graph->Initialize(egtFlowTime, waves.of(entry), entry.title); });
    }
}

// ------------------------------------------------------------------ the procedures

void XDetailedResultPage::initializePage(const orvex::HostObjectPtr& vInData) {
    const QByteArray wName = where("ICustomControl_Initialize");
    const char* w = wName.constData();
    // Stays set until finishInitialize, and beyond this call when idle() ends it early.
    m_busy = true;
    fillComment(vInData);
    m_result = m_resultOf(vInData);
    if (idle()) return;
    setUpGraph();
    // Rows of an earlier Initialize go first, so a second call does not add the channels twice.
    m_menu->clearRows();
    int32_t count = 0;
    // If the count cannot be read it stays 0, the loop is skipped, and the comment entry is still
    // added.
    orvex::step(w, [&] { count = result().ChnMeasurementCount(); });
    for (int32_t i = 1; i <= count; ++i) {
        const Waves waves = wavesOf(i, w);
        // A channel without an instant waveform gets no rows, and its average waveform, if there
        // is one, is left untouched.
        if (!waves.instant) continue;
        if (waves.instant->Count() > 0) {
            addChannelEntries(i, waves, w);
        } else {
            // A channel without samples has nothing to print.
            m_graph->setVisible(true);
            clearEmptyChannel(waves);
        }
    }
    addCommentEntry(vInData);
    finishInitialize();
}

void XDetailedResultPage::lvwMenu_ItemClick(orvex::ListRow* item) {
    const QByteArray wName = where("lvwMenu_ItemClick");
    const char* w = wName.constData();
    if (idle() || !item) return;
    const Waves waves = wavesOf(item->tagAs<int32_t>(0), w);
    // A click that arrives while busy draws nothing. With ClickClearsBusy it does reset the flag,
    // so the next click works.
    if (m_busy) {
        if (m_quirks & ClickClearsBusy) m_busy = false;
        return;
    }
    // Drawing makes the graph report changes; the flag stops xgrGraph_Change from passing them on.
    // The step around the drawing lets control reach the reset at the end even if showGraph fails.
    m_busy = true;
    const QString key = item->key();
    if (waves.instant) {
        orvex::step(w, [&] {
            if (const GraphEntry* entry = entryOf(key))
                showGraph(entry->clickType, waves.of(*entry), entry->clickTitle);
        });
    }
    if (has(key, "cmt")) showComment();
    m_busy = false;
}

void XDetailedResultPage::lvwMenu_ItemCheck(orvex::ListRow* item) {
    const QByteArray wName = where("lvwMenu_ItemCheck");
    const char* w = wName.constData();
    if (idle() || !item) return;
    const Waves waves = wavesOf(item->tagAs<int32_t>(0), w);
    const QString key = item->key();
    const bool tick = item->checked();
    // A tick sets its own entry's flag when the page is free and the instant waveform exists.
    // Otherwise the tick's value is not used for the curves, and the channel's report flags are
    // cleared through the virtual clearReportFlags.
    if (waves.instant && !m_busy) {
        orvex::step(w, [&] {
            const GraphEntry* entry = entryOf(key);
            if (!entry) return;
            const auto& wave = waves.of(*entry);
            if (!wave) orvex::raise(orvex::err::ObjectRequired);
            setReportFlag(*wave, entry->flag, tick);
        });
    } else {
        clearReportFlags(waves);
    }
    // The comment's tick is stored on the result itself, not on a waveform, and is not reported to
    // the host as a change.
    if (has(key, "cmt")) orvex::step(w, [&] { result().DisplayComment = tick; });
    if (key != QLatin1String("cmt")) SendCallbackEvent(kChange);
}

void XDetailedResultPage::mccbCallback_ReceivedEvent(const QString& sEventName,
                                                     const QVariantList& vEventData) {
    const QByteArray wName = where("mccbCallback_ReceivedEvent");
    const char* w = wName.constData();
    if (idle()) return;
    if (sEventName != kStandardChange) return;
    bool hasElement = false;
    std::shared_ptr<orvex::IStandard> standard;
    orvex::step(w, [&] { standard = standardOf(vEventData, hasElement); });
    // An event without a test element is ignored. If the element was there but the lookup failed,
    // the standard is null and the loop below leaves the limits as they are.
    if (!hasElement || !m_result) return;
    // Every channel's waveforms take the peak limits of the newly chosen standard.
    const int32_t count = m_result->ChnMeasurementCount();
    for (int32_t i = 1; i <= count; ++i) {
        orvex::step(w, [&] {
            const auto instant = waveOf(i, false);
            if (!standard || !instant) return;
            instant->UpdatePeakLimits(standard);
            // Leaves just this channel's step, and the loop goes on with the next channel.
            if (!showsAverage()) return;
            if (const auto average = waveOf(i, true)) average->UpdatePeakLimits(standard);
        });
    }
}

} // namespace OrvexQuelo4
