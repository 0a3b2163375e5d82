#include "plugin/views/XDetailedResultOccl.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "graph/ui/XGraph.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/RuntimeError.h"
#include "platform/listview/CheckList.h"
#include "plugin/foundation/CChannelStore.h"
#include "plugin/result/CResultOcclusion.h"

#include <QTextEdit>

namespace OrvexQuelo4 {

namespace {
const orvex::ClassRegistration
    kRegistration(QStringLiteral("OrvexQuelo4.XDetailedResultOccl"),
                  orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                      return new XDetailedResultOccl(parent);
                  }));
const char* const kPressure = "20526::Pressure vs Time";
} // namespace

XDetailedResultOccl::XDetailedResultOccl(QWidget* parent)
    : XDetailedResultPage(parent, "XDetailedResultOccl") {}

std::shared_ptr<ResultFrame> XDetailedResultOccl::resultOf(const orvex::HostObjectPtr& vInData) const {
    return std::dynamic_pointer_cast<CResultOcclusion>(vInData);
}

void XDetailedResultOccl::initializePage(const orvex::HostObjectPtr& vInData) {
    const QByteArray wName = where("ICustomControl_Initialize");
    const char* w = wName.constData();
    m_busy = true;
    orvex::step(w, [&] { m_graph->setCaption(translated(kPressure)); });
    fillComment(vInData);
    m_result = resultOf(vInData);
    // The waveforms hold the pressures in the unit the run was configured with.
    orvex::step(w, [&] {
        if (!result().presUnit().isEmpty()) m_graph->setPressureUnit(result().presUnit());
    });
    m_menu->clearRows();
    int32_t count = 0;
    orvex::step(w, [&] { count = result().ChnMeasurementCount(); });
    for (int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<CDynamicArray> wave;
        orvex::step(w, [&] { wave = waveOf(i, false); });
        if (!wave) continue;
        if (wave->Count() > 0) {
            orvex::step(w, [&] {
                const auto store = result().ChannelStoreData(i);
                if (!store) orvex::raise(orvex::err::ObjectRequired);
                auto* row = addEntry("flc" + QString::number(i), store->Name() + ' ' + translated(kPressure),
                                     wave->FlowCurveOnReport());
                row->setTag(listNumberOf(i));
            });
            m_graph->setVisible(true);
            orvex::step(w, [&] { m_graph->Initialize(egtFlowTime, wave, kPressure); });
            if (orvex::ListRow* row = m_menu->findRow("flc" + QString::number(i)))
                m_menu->setSelectedRow(row);
        } else {
            m_graph->setVisible(true);
            wave->setFlowCurveOnReport(false);
        }
    }
    addCommentEntry(vInData);
    finishInitialize();
}

void XDetailedResultOccl::lvwMenu_ItemClick(orvex::ListRow* item) {
    const QByteArray wName = where("lvwMenu_ItemClick");
    const char* w = wName.constData();
    if (!item) return;
    std::shared_ptr<CDynamicArray> wave;
    orvex::step(w, [&] { wave = waveOf(item->tagAs<int32_t>(0), false); });
    if (m_busy) return;
    m_busy = true;
    const QString key = item->key();
    if (wave && key.contains(QLatin1String("flc")))
        orvex::step(w, [&] { showGraph(egtFlowTime, wave, kPressure); });
    if (key.contains(QLatin1String("cmt"))) showComment();
    m_busy = false;
}

void XDetailedResultOccl::lvwMenu_ItemCheck(orvex::ListRow* item) {
    const QByteArray wName = where("lvwMenu_ItemCheck");
    const char* w = wName.constData();
    if (!item) return;
    std::shared_ptr<CDynamicArray> wave;
    orvex::step(w, [&] { wave = waveOf(item->tagAs<int32_t>(0), false); });
    const QString key = item->key();
    if (wave && !m_busy) {
        if (key.contains(QLatin1String("flc"))) wave->setFlowCurveOnReport(item->checked());
    } else if (wave) {
        wave->setFlowCurveOnReport(false);
    }
    if (key.contains(QLatin1String("cmt")))
        orvex::step(w, [&] { result().DisplayComment = item->checked(); });
    if (key != QLatin1String("cmt")) SendCallbackEvent(QStringLiteral("Change"));
}

void XDetailedResultOccl::mccbCallback_ReceivedEvent(const QString& sEventName,
                                                     const QVariantList& vEventData) {
    updatePeakLimitsOnStandardChange(sEventName, vEventData);
}

} // namespace OrvexQuelo4
