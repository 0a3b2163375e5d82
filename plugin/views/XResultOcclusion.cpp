#include "plugin/views/XResultOcclusion.h"

#include "common/Guard.h"
#include "host/IMeasurement.h"
#include "host/ResultStatus.h"
#include "platform/automation/RuntimeError.h"
#include "platform/color/OleColor.h"
#include "platform/listview/ListView.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/MUtils.h"

namespace OrvexQuelo4 {

namespace {
const QString kOcclusionBlank = QStringLiteral(" ");

std::vector<XResultGrid::Column> occlusionColumns() {
    return {{"", "20218::Measurement", 2175, Qt::AlignLeft},
            {"cur", "20220::Value", 960, Qt::AlignRight},
            {"uni", "234::Unit", 1020, Qt::AlignLeft},
            {"hi", "232::High limit", 1020, Qt::AlignRight},
            {"lo", "233::Low limit", 1020, Qt::AlignRight}};
}
} // namespace

XResultOcclusion::XResultOcclusion(QWidget* parent)
    : XResultGrid(parent, "XResultOcclusion", occlusionColumns()) {}

void XResultOcclusion::ShowTestResult(const std::shared_ptr<orvex::IResultData>& irdResult) {
    // Before the test for none: a call without a result restarts the count too.
    m_headerRows = 0;
    XResultGrid::ShowTestResult(irdResult);
}

void XResultOcclusion::ShowMeasurementRow(const std::shared_ptr<orvex::IMeasurement>& measurement) {
    const QByteArray wName = where("ShowMeasurementRow");
    const char* w = wName.constData();
    const QString key = measurement->Key();
    spaceChannelHeader(key, w);
    orvex::ListRow* row = m_list->findRow(key);
    if (!row) {
        orvex::step(w, [&] { row = m_list->addRow(key, measurement->Description()); });
        if (!row) return;
        row->setTag(measurement);
        orvex::step(w, [&] { row->addCell(QStringLiteral("cur"), kOcclusionBlank); });
        orvex::step(w, [&] { row->addCell(QStringLiteral("uni"), measurement->Unit()); });
        orvex::step(w, [&] { row->addCell(QStringLiteral("hi"), kOcclusionBlank); });
        orvex::step(w, [&] { row->addCell(QStringLiteral("lo"), kOcclusionBlank); });
    }
    // The measurement's own stored value and format: the grid converts nothing.
    orvex::step(w, [&] {
        const auto own = std::dynamic_pointer_cast<CMeasurement>(measurement);
        if (!own) orvex::raise(orvex::err::TypeMismatch);
        const orvex::Variant value = own->StoredValue();
        const QString format = own->ValueFormat();
        QString unit = own->Unit();
        // What the report prints in the value's place ("not judged: records from ... were lost
        // at the link", "no reading") stands in the grid too, without a unit: the stored peak
        // and its time are no measurement then.
        if (const QString instead = textInsteadOfValue(*measurement); !instead.isEmpty()) {
            showValue(row, QStringLiteral("cur"), value, format, QStringLiteral("\n-") + instead,
                      [&] { return instead; });
            unit.clear();
        } else {
            showValue(row, QStringLiteral("cur"), value, format, QString(), [&] {
                const QString text = MUtils::ValToOS_DOT(value, format);
                return text.isEmpty() ? kOcclusionBlank : text;
            });
        }
        if (unit.isEmpty()) unit = kOcclusionBlank;
        row->cell(QStringLiteral("uni")).setText(unit);
    });
    orvex::step(w, [&] {
        if (measurement->Status() == orvex::resultstatus::kFailed)
            FormatRow(row, orvex::ole::Red, true);
        else
            FormatRow(row, orvex::ole::SysWindowText, false);
    });
}

} // namespace OrvexQuelo4
