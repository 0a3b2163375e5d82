#pragma once

#include <QString>
#include <QWidget>
#include <memory>

namespace orvex {
class IResultData;
class ITestElement;
} // namespace orvex

namespace OrvexQuelo4 {

// The result grid of a test type (XResultFlow, XResultOcclusion, XResultDualFlow, XResultPCA)
// as the test guide window and the test elements call it. The window gets its grids from the
// view factory (plugin/interfaces/GuideViewFactory.h).
class IResultView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Removes all rows and keeps the standards of the element's limits (none without limits).
    virtual void Initialize(const std::shared_ptr<orvex::ITestElement>& iteOwner) = 0;
    // One row per measurement, keyed by its key, added or refreshed; failed rows red and bold;
    // none is ignored.
    virtual void ShowTestResult(const std::shared_ptr<orvex::IResultData>& result) = 0;
    virtual void ClearItems() = 0;
    // Blanks the value column and restores the normal row colour.
    virtual void ClearValues() = 0;
    // Fills the limit columns from the kept standard of these names; an unknown one changes
    // nothing.
    virtual void SelectStandard(const QString& sAName, const QString& sCName, bool fCalcLimits) = 0;
    // The first-column text of the row with the key; an unknown key changes nothing.
    virtual void UpdateItem(const QString& sKey, const QString& sValue) = 0;
    // Removes the row with the key (the PCA grid's bolus rows); an unknown key changes nothing.
    // Only the PCA grid has rows to remove; the others ignore it.
    virtual void RemoveItems(const QString& sKey) { (void)sKey; }

signals:
    // A mouse button pressed on the grid (button 2 the right one), place in twips.
    void MouseDown(int Button, int Shift, int X, int Y);
};

} // namespace OrvexQuelo4
