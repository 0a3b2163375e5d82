#pragma once

#include "common/LiveRecordFields.h"
#include "platform/automation/Collection.h"
#include "plugin/live/ResultSlots.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class FPeriodicTimer;
class QComboBox;

namespace orvex {
class GridControl;
class ITestElement;
} // namespace orvex

namespace OrvexQuelo4 {

class ResultFrame;

// The detail pane of the four-pane view: the running test type's parameters for up to three
// channels side by side. Each of the three lists above the grid picks the channel of one column;
// a timer of its own (1000 ms, on the system's clock) copies the channels' live data strings from
// the running access object and refreshes the three columns from the last record and from the
// channel's measurements in the test's result.
//
// The grid fills the control below the lists, its columns share the grid's width, and each list
// stands over the column it chooses for, so that the control shows whole in whatever size the
// view gives it. Every member but DisableTimer and StoreColl traps its own errors.
class XDetailedAllResults : public QWidget {
    Q_OBJECT
public:
    using TextCollectionPtr = std::shared_ptr<orvex::Collection<QString>>;

    explicit XDetailedAllResults(QWidget* parent = nullptr);
    ~XDetailedAllResults() override;

    // Shows the grid, keeps the element, starts the refresh timer, then (with an open test guide
    // window) fills the lists with the run's test channel numbers, lays out the columns, makes the
    // default choices and applies the positions StoreColl kept. mComboCollection is not read: the
    // channels always come from the window.
    void Initialize(const std::shared_ptr<orvex::ITestElement>& iteOwner,
                    const TextCollectionPtr& mComboCollection);
    // Keeps the three lists' positions for the next Initialize (-1 for a list without a choice);
    // nothing before an Initialize that found a window. Failures reach the caller.
    void StoreColl();
    // Stops the refresh timer; the grid keeps what it shows.
    void DisableTimer();

    // The refresh of the column driven by list `index` (0 to 2), as a pick in that list runs it.
    void CmbCh_Click(int index);
    // One tick of the refresh timer.
    void Timer1_Timer();

    // Controls, by their design names.
    QComboBox* CmbCh(int index) const { return m_lists.at(static_cast<size_t>(index)); }
    orvex::GridControl* vbalGrid0() const { return m_grid; }
    FPeriodicTimer* Timer1() const { return m_timer; }
    // What the last Initialize and StoreColl kept, for tests.
    const std::shared_ptr<orvex::Collection<int16_t>>& mcolSelections() const { return m_selections; }

    // The captions of a test type's rows, untranslated, in row order; empty for another type.
    static QStringList rowCaptions(long testId);

protected:
    // The grid fills the control below the lists.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The columns' widths for the grid's width and the lists over their columns.
    void fitColumns();
    // After a column was written: the columns are fitted (every cell measured) again only when
    // the widest text written in that column or in the captions' column differs from the one at
    // the last fit. A tick writes every column of every pane, and measuring all their cells
    // each time to decide was most of the four-pane view's tick.
    void fitColumnsAfterWriting(int column);
    // Keeps the text written into a cell of columns 1 to 4; nothing is measured.
    void keepWritten(int row, int col, const QString& text);
    // The widest text kept in the column (1 to 4), in the grid's font: only a text not measured
    // before is measured.
    int widestWritten(int column);
    void chooseByCode(int index, int position);
    void writeCell(int row, int col, const QString& text);
    void writeCaption(int row, const QString& resource);
    void refreshOcclusion(int column, const QString& channel, const orvex::LiveRecordFields& fields);
    void refreshFlow(int column, const QString& channel, const orvex::LiveRecordFields& fields);
    void refreshDualFlow(int column, const QString& channel, const orvex::LiveRecordFields& fields);
    void refreshPCA(int column, const orvex::LiveRecordFields& fields);
    long testId() const;

    std::array<QComboBox*, 3> m_lists{};
    orvex::GridControl* m_grid;
    FPeriodicTimer* m_timer;
    // A cell's text as last written, and the text whose width was last measured in it.
    struct WrittenCell {
        QString text;
        QString measured;
        int width = 0;
    };
    // The cells of grid columns 1 to 4 as written, by row, and each column's widest text at
    // the last fit.
    std::array<std::vector<WrittenCell>, 4> m_written;
    std::array<int, 4> m_fittedWidest{};

    std::shared_ptr<orvex::ITestElement> m_owner;
    ResultSlots<ResultFrame> m_results;
    TextCollectionPtr m_channelData;
    std::shared_ptr<orvex::Collection<int16_t>> m_selections;
};

} // namespace OrvexQuelo4
