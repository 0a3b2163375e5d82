#pragma once

#include "platform/automation/Variant.h"
#include "plugin/interfaces/IResultChanges.h"
#include "plugin/interfaces/IResultView.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace orvex {
class IMeasurement;
class IResultData;
class IStandards;
class ListRow;
class ListView;
} // namespace orvex

namespace OrvexQuelo4 {

// The result grid of the four test types: one list view in report view that lists every
// measurement of the running test's result under one header row per channel, keyed by the
// measurement's key, with the preset, the value and the limits of the standard selected in the
// toolbar; failed rows red and bold. The grid keeps nothing of the result but the texts of its
// rows. The first ShowTestResult of a result reads all its measurements; the later ones of the
// same result read only those that changed or came since (IResultChanges), as long as the result
// only gained measurements and nothing but ShowTestResult wrote the rows meanwhile.
//
// This class is the flow member's behaviour; the other members override the steps in which
// they differ (columns, how a row is made and filled, the limit format flags, the value cell).
class XResultGrid : public IResultView {
    Q_OBJECT
public:
    // Design size of the control, twips.
    static constexpr int kWidthTwips = 9060;
    static constexpr int kHeightTwips = 3315;

    // A column as designed: its cell key (empty for the rows' own text), the resource caption,
    // the width in twips and the alignment.
    struct Column {
        const char* key;
        const char* caption;
        int widthTwips;
        Qt::Alignment align;
    };

    ~XResultGrid() override;

    void ClearValues() override;
    void Initialize(const std::shared_ptr<orvex::ITestElement>& iteOwner) override;
    void SelectStandard(const QString& sAName, const QString& sCName, bool fCalcLimits) override;
    void ShowTestResult(const std::shared_ptr<orvex::IResultData>& irdResult) override;
    void ClearItems() override;
    void UpdateItem(const QString& sKey, const QString& sValue) override;

    // The control's list view, for the window's layout and for tests.
    orvex::ListView* lvwResult() const { return m_list; }
    int32_t headerRowCount() const { return m_headerRows; }
    bool hasStandards() const { return m_standards != nullptr; }

protected:
    XResultGrid(QWidget* parent, const char* className, std::vector<Column> columns);

    // The trace name of a procedure: "OrvexQuelo4.<class>.<procedure>".
    QByteArray where(const char* procedure) const;

    // Finds or makes the measurement's row, then writes its value cell and appearance.
    virtual void ShowMeasurementRow(const std::shared_ptr<orvex::IMeasurement>& measurement);
    // Makes the row of a measurement at the 1-based list position (0: at the end), with the
    // spacer row before every channel header from the second on. None when the list refused it.
    virtual orvex::ListRow* AddRow(const std::shared_ptr<orvex::IMeasurement>& measurement, int position);
    // What the limit cells are asked for: formatted text (2), with the unit (4) in the flow
    // family, calculated at the preset (1) on request.
    virtual int limitFlags(bool fCalcLimits) const { return fCalcLimits ? 7 : 6; }
    // The cell that holds the value.
    virtual const char* valueCell() const { return "val"; }
    // ShowTestResult, once it has a result; PCA restarts its insertion position here.
    virtual void beginShow() {}
    // Whether a ShowTestResult may go on from the one before with the result's changes alone;
    // the occlusion grid counts its channels on every walk and always walks.
    virtual bool followsChanges() const { return true; }
    // A measurement that changed or came since the last ShowTestResult, at its 1-based index in
    // the result: as ShowMeasurementRow, a new row where a walk would have put it.
    virtual void ShowChangedRow(long index, const std::shared_ptr<orvex::IMeasurement>& measurement,
                                orvex::IResultData& result);
    // The next ShowTestResult walks the whole result: the rows were written otherwise.
    void stopFollowing() { m_following = false; }
    // The text the result shows in the measurement's value place (ResultFrame::TextInsteadOfValue,
    // as the report prints it: "no reading", "not judged: records from ... were lost at the
    // link"), as the last ShowTestResult found it; empty where the value stands.
    QString textInsteadOfValue(const orvex::IMeasurement& measurement) const;

    // A spacer row keyed "EMPTY" and the channel part of the header key, at the end of the list,
    // unless a row has that key already. The header-row count is the caller's.
    void addSpacerRow(const QString& headerKey);
    // A channel's header row is counted; from the second one on, a spacer row goes before it (a
    // failing spacer is traced under `where`). Other rows are left alone.
    void spaceChannelHeader(const QString& key, const char* where);
    // The value cell's text: the value in its format and the unit, " " when there is no value.
    void writeValueAndColour(orvex::ListRow* row, const std::shared_ptr<orvex::IMeasurement>& measurement);
    // Writes the text `make` gives for the value in its format (and unit) into the cell, unless the
    // cell shows that text already from the same value, format and unit: a tick over an
    // unchanged measurement formats and writes nothing.
    void showValue(orvex::ListRow* row, const QString& cellKey, const orvex::Variant& value,
                   const QString& format, const QString& unit, const std::function<QString()>& make);
    void FormatRow(orvex::ListRow* row, uint32_t foreColor, bool bold);
    void ShowLimVal(const orvex::Variant& limit, orvex::ListRow* row, const QString& cellKey,
                    const QString& toolTip);

    void resizeEvent(QResizeEvent* event) override;

    const char* m_className;
    std::vector<Column> m_columns;
    orvex::ListView* m_list;
    std::shared_ptr<orvex::IStandards> m_standards;
    int32_t m_headerRows = 0;

private:
    void MakeColumns();

    // What a row's value cell was last written from, and the text written.
    struct ShownValue {
        orvex::Variant value;
        QString format;
        QString unit;
        QString text;
    };
    std::unordered_map<const orvex::ListRow*, ShownValue> m_shown;
    // The values of the result last shown that show a text in their place
    // (ResultFrame::TextInsteadOfValue: "no reading", "no bolus"), with that text: they say so
    // instead of showing the zeros the channel started with.
    std::map<const orvex::IMeasurement*, QString> m_withoutReading;
    static std::map<const orvex::IMeasurement*, QString> valuesWithoutReading(const orvex::IResultData& result);
    // The trace name of ShowMeasurementRow, made once: it names every row of every tick.
    QByteArray m_whereShowRow;
    // The result the rows follow, the change stamp and the stores they were last brought up to.
    bool m_following = false;
    std::weak_ptr<orvex::IResultData> m_followed;
    uint64_t m_followStamp = 0;
    IResultChanges::Shape m_followShape;
};

} // namespace OrvexQuelo4
