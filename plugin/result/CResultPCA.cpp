#include "plugin/result/CResultPCA.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "host/IReport.h"
#include "plugin/config/CConfigPCA.h"

CResultPCA::CResultPCA()
    : ResultFrame({400,
                   "CResultPCA",
                   "OrvexQuelo4.XDetailedResultPCA",
                   {QStringLiteral("20550::Instant flow vs Time")},
                   /*averageBuffer*/ false,
                   /*calcTrumpet*/ true,
                   /*pressureBuffer*/ false,
                   /*setRateField*/ 1,
                   /*instantLimits*/ false,
                   /*bolusLockFails*/ true,
                   /*handlesMeanFlow*/ true},
                  {{"MEBFR", "20803::Basal flow rate:", "ml/h", 1, "# ##0.00", 1},
                   {"MEBTV", "20804::Total volume:", "ml", 1, "# ##0.00", 3},
                   {"MEBN", "20814::Bolus average", "", 1, "", -1},
                   {"MEBD", "20811::----->Duration", "sec", 1, "# ##0", -1},
                   {"MEBAVFR", "20813::----->Flow rate", "ml/h", 1, "# ##0.00", -1},
                   {"MEBV", "20812::----->Volume", "ml", 1, "# ##0.00", -1}}) {}

void CResultPCA::Initialize(float, const std::shared_ptr<CConfigPCA>& ccpca) {
    initMeasurements(ccpca);
}

void CResultPCA::storeRecord(CChannelRun&, CChannelStore&, const QString&, QStringList&) {}

void CResultPCA::PrintWaveform(const std::shared_ptr<orvex::IReport>& report, int32_t index,
                               const std::shared_ptr<orvex::ITestSetup>& setup) {
    const char* w = "OrvexQuelo4.CResultPCA.PrintWaveform";
    orvex::step(w, [&] {
        const auto wave = ReturnKeyIndexWaveData(QString(), index, false);
        if (!wave || wave->Count() == 0 || (report->ContentFlags() & 8) == 0) return;
        const auto store = ChannelStoreData(index);
        PrintReportOptions o;
        o.blnTrump = wave->TrumpetCurveOnReport();
        o.blnBasal = true;
        o.sChannelName = store ? store->Name() : QString();
        wave->PrintReport(report, setup, o);
    });
    orvex::step(w, [&] {
        report->AddTable(QStringLiteral("<") + QString::number(report->PageWidth(-1)), QString(),
                         QStringLiteral(";"), 0, 0, 0);
    });
}
