#include "plugin/views/XDetailedResultPCA.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "graph/ui/XGraph.h"
#include "platform/automation/ClassFactory.h"
#include "platform/listview/CheckList.h"
#include "plugin/result/CResultPCA.h"

namespace OrvexQuelo4 {

namespace {
const orvex::ClassRegistration
    kRegistration(QStringLiteral("OrvexQuelo4.XDetailedResultPCA"),
                  orvex::ClassFactory::ControlCreator([](QWidget* parent) -> QWidget* {
                      return new XDetailedResultPCA(parent);
                  }));
// The entries and the graphs drawn while the page fills itself; a click draws under
// "20550::Instant flow vs Time", which has the same English text but a number of its own.
const char* const kInitTitle = "29535::Instant flow vs Time";
} // namespace

XDetailedResultPCA::XDetailedResultPCA(QWidget* parent) : XDetailedResultPage(parent, "XDetailedResultPCA") {}

std::shared_ptr<ResultFrame> XDetailedResultPCA::resultOf(const orvex::HostObjectPtr& vInData) const {
    return std::dynamic_pointer_cast<CResultPCA>(vInData);
}

void XDetailedResultPCA::initializePage(const orvex::HostObjectPtr& vInData) {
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
            orvex::step(w, [&] {
                addEntry("flc" + number, name + ' ' + translated(kInitTitle), wave->FlowCurveOnReport())
                    ->setTag(listNumberOf(i));
            });
            m_graph->setVisible(true);
            orvex::step(w, [&] { m_graph->Initialize(egtFlowTime, wave, kInitTitle); });
            if (orvex::ListRow* row = m_menu->findRow("flc" + number)) m_menu->setSelectedRow(row);
        } else {
            m_graph->setVisible(true);
            wave->setFlowCurveOnReport(false);
        }
    }
    addCommentEntry(vInData);
    finishInitialize();
}

void XDetailedResultPCA::lvwMenu_ItemClick(orvex::ListRow* item) {
    const QByteArray wName = where("lvwMenu_ItemClick");
    const char* w = wName.constData();
    if (!item) return;
    std::shared_ptr<CDynamicArray> wave;
    orvex::step(w, [&] { wave = waveOf(item->tagAs<int32_t>(0), false); });
    if (m_busy) return;
    m_busy = true;
    const QString key = item->key();
    if (wave) {
        orvex::step(w, [&] {
            if (key.contains(QLatin1String("flc")))
                showGraph(egtFlowTime, wave, "20550::Instant flow vs Time");
        });
    }
    if (key.contains(QLatin1String("cmt"))) showComment();
    m_busy = false;
}

void XDetailedResultPCA::lvwMenu_ItemCheck(orvex::ListRow* item) {
    const QByteArray wName = where("lvwMenu_ItemCheck");
    const char* w = wName.constData();
    if (!item) return;
    std::shared_ptr<CDynamicArray> wave;
    orvex::step(w, [&] { wave = waveOf(item->tagAs<int32_t>(0), false); });
    const QString key = item->key();
    if (!wave || m_busy) {
        if (wave) wave->setFlowCurveOnReport(false);
    } else if (key.contains(QLatin1String("flc"))) {
        wave->setFlowCurveOnReport(item->checked());
    }
    if (key.contains(QLatin1String("cmt")))
        orvex::step(w, [&] { result().DisplayComment = item->checked(); });
    if (key != QLatin1String("cmt")) SendCallbackEvent(QStringLiteral("Change"));
}

void XDetailedResultPCA::mccbCallback_ReceivedEvent(const QString& sEventName,
                                                    const QVariantList& vEventData) {
    updatePeakLimitsOnStandardChange(sEventName, vEventData);
}

} // namespace OrvexQuelo4
