#pragma once

#include "plugin/config/ConfigFrame.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/views/XResultGrid.h"
#include "tests/support/SimulatorSuite.h"
#include "tests/support/WidgetAppEnvironment.h"

#include <QStringList>
#include <QWidget>
#include <memory>

namespace orvex::test {

// A configuration of the test type holding the settings rows, one a test channel.
template <class Config> std::shared_ptr<Config> configFor(const QStringList& rows) {
    auto config = std::make_shared<Config>();
    config->setChannelSelect(static_cast<int32_t>(rows.size()));
    config->setGridDetails(OrvexQuelo4::ConfigFrame::rowsOf(rows));
    return config;
}

// The test guide window as the results see it: what they push is recorded and, when a grid is
// given, passed on to the grid as FTestGuide passes it.
class GuideStandIn : public OrvexQuelo4::ITestGuide {
public:
    explicit GuideStandIn(OrvexQuelo4::XResultGrid* grid = nullptr) : m_grid(grid) {}
    QWidget* guideWindow() override { return &window; }
    void UpdateResultItem(const QString& key, const QString& caption) override {
        updates << key + "=" + caption;
        if (m_grid) m_grid->UpdateItem(key, caption);
    }
    void RemoveResultItem(const QString& key) override {
        removed << key;
        if (m_grid) m_grid->RemoveItems(key);
    }
    std::shared_ptr<orvex::IStandard> ToolBarSelStd() const override { return nullptr; }

    QWidget window;
    QStringList updates;
    QStringList removed;

private:
    OrvexQuelo4::XResultGrid* m_grid;
};

// Results driven from headless runs against the suite's simulated analyzers (see
// ResultTickDriver): each test starts from the plug-in's run state at load and leaves no window
// behind as the results' test guide.
class ResultRunFixture : public SimulatorSuite<> {
protected:
    void SetUp() override { OrvexQuelo4::MUtils::resetRunStateForTest(); }
    void TearDown() override {
        OrvexQuelo4::MUtils::setGlobalTGObj(nullptr);
        OrvexQuelo4::MUtils::resetRunStateForTest();
    }
};

} // namespace orvex::test
