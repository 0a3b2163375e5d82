#pragma once

#include "plugin/views/XResultFlow.h"

namespace OrvexQuelo4 {

// The result grid of the PCA test (400), placed as xrvPCAResult. The PCA result's set grows
// while the test runs (a group of rows per bolus, a lock row) and shrinks on a re-test, so a row
// that comes late is inserted directly below the row of the measurement before it in the
// result's order, and single rows can be removed.
class XResultPCA : public XResultFlow {
    Q_OBJECT
public:
    explicit XResultPCA(QWidget* parent = nullptr);

    // Removes the one row whose whole key is sKey; a key without a row removes nothing.
    void RemoveItems(const QString& sKey) override;

    // The list position of the row shown last by the running ShowTestResult; 0 before it found
    // one. For tests.
    int32_t insertionPosition() const { return m_insertAt; }

protected:
    void beginShow() override { m_insertAt = 0; }
    void ShowMeasurementRow(const std::shared_ptr<orvex::IMeasurement>& measurement) override;
    // A changed row is written where it stands; a new one goes below the row of the nearest
    // measurement before it in the result that has one, as a walk puts it.
    void ShowChangedRow(long index, const std::shared_ptr<orvex::IMeasurement>& measurement,
                        orvex::IResultData& result) override;

private:
    // The list position of a row, looked for first where the walk expects it (at or right after the
    // last row shown, or after a spacer), so a call over an unchanged result does not search the
    // list for every row.
    int positionOf(orvex::ListRow* row) const;

    int32_t m_insertAt = 0;
};

} // namespace OrvexQuelo4
