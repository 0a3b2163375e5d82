#include "plugin/views/XDetailedResultDualFlow.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "graph/ui/XGraph.h"
#include "platform/automation/ClassFactory.h"
#include "platform/listview/CheckList.h"
#include "plugin/result/CResultDualFlow.h"

namespace OrvexQuelo4 {

namespace {
const orvex::ClassRegistration
    kRegistration(QStringLiteral("OrvexQuelo4.XDetailedResultDualFlow"),
                  orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                      return new XDetailedResultDualFlow(parent);
                  }));
} // namespace

XDetailedResultDualFlow::XDetailedResultDualFlow(QWidget* parent)
    : XDetailedResultPage(parent, "XDetailedResultDualFlow") {}

std::shared_ptr<ResultFrame> XDetailedResultDualFlow::resultOf(const orvex::HostObjectPtr& vInData) const {
    return std::dynamic_pointer_cast<CResultDualFlow>(vInData);
}

void XDetailedResultDualFlow::initializePage(const orvex::HostObjectPtr& vInData) {
    const QByteArray wName = where("ICustomControl_Initialize");
    const char* w = wName.constData();
    m_busy = true;
    fillComment(vInData);
    m_result = resultOf(vInData);
    m_menu->clearRows();
    int32_t count = 0;
    orvex::step(w, [&] { count = result().ChnMeasurementCount(); });
    for (int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<CDynamicArray> wave;
        orvex::step(w, [&] { wave = waveOf(i, false); });
        if (!wave) continue;
        const QString number = QString::number(i);
        if (wave->Count() > 0) {
            QString name;
            orvex::step(w, [&] { name = headerNameOf(i); });
            int32_t tag = 0;
            orvex::step(w, [&] { tag = listNumberOf(i); });
            orvex::step(w, [&] {
                addEntry("flc" + number, name + ' ' + translated("29536::Flow vs Time"),
                         wave->FlowCurveOnReport())
                    ->setTag(tag);
            });
            orvex::step(w, [&] { m_graph->Initialize(egtFlowTime, wave, "29536::Flow vs Time"); });
            if (orvex::ListRow* row = m_menu->findRow("flc" + number)) m_menu->setSelectedRow(row);
            orvex::step(w, [&] {
                auto* row = m_menu->addRow("trc" + number, name + ' ' + translated("20570::Trumpet Curve"));
                row->setChecked(wave->TrumpetCurveOnReport());
                row->setTag(tag);
            });
        } else {
            m_graph->setVisible(true);
            wave->setFlowCurveOnReport(false);
            wave->setTrumpetCurveOnReport(false);
        }
    }
    addCommentEntry(vInData);
    finishInitialize();
}

void XDetailedResultDualFlow::lvwMenu_ItemClick(orvex::ListRow* item) {
    const QByteArray wName = where("lvwMenu_ItemClick");
    const char* w = wName.constData();
    if (!item) return;
    std::shared_ptr<CDynamicArray> wave;
    orvex::step(w, [&] { wave = waveOf(item->tagAs<int32_t>(0), false); });
    // The one member that lets a click clear a busy flag it meets.
    if (m_busy) {
        m_busy = false;
        return;
    }
    m_busy = true;
    const QString key = item->key();
    if (wave) {
        orvex::step(w, [&] {
            if (key.contains(QLatin1String("flc")))
                showGraph(egtFlowTime, wave, "20550::Instant flow vs Time");
            else if (key.contains(QLatin1String("trc")))
                showGraph(egtTrumpetCurve, wave, "20570::Trumpet Curve");
        });
    }
    if (key.contains(QLatin1String("cmt"))) showComment();
    m_busy = false;
}

void XDetailedResultDualFlow::lvwMenu_ItemCheck(orvex::ListRow* item) {
    const QByteArray wName = where("lvwMenu_ItemCheck");
    const char* w = wName.constData();
    if (!item) return;
    std::shared_ptr<CDynamicArray> wave;
    orvex::step(w, [&] { wave = waveOf(item->tagAs<int32_t>(0), false); });
    const QString key = item->key();
    if (!wave || m_busy) {
        if (wave) {
            wave->setFlowCurveOnReport(false);
            wave->setTrumpetCurveOnReport(false);
        }
    } else if (key.contains(QLatin1String("flc"))) {
        wave->setFlowCurveOnReport(item->checked());
    } else if (key.contains(QLatin1String("trc"))) {
        wave->setTrumpetCurveOnReport(item->checked());
    }
    if (key.contains(QLatin1String("cmt")))
        orvex::step(w, [&] { result().DisplayComment = item->checked(); });
    if (key != QLatin1String("cmt")) SendCallbackEvent(QStringLiteral("Change"));
}

void XDetailedResultDualFlow::mccbCallback_ReceivedEvent(const QString& sEventName,
                                                         const QVariantList& vEventData) {
    updatePeakLimitsOnStandardChange(sEventName, vEventData);
}

} // namespace OrvexQuelo4
