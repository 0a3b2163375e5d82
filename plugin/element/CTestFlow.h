#pragma once

#include "plugin/element/TestElementFrame.h"

#include <QStringList>

class CConfigFlow;
class CResultFlow;

// The Flow test (test type 100) as a test step: its configuration, limits and result, and the
// run: start, the result tick with the stop rules of the flow test (air bubble, air lock,
// volume, stop time), stop, the run on the remaining channels, re-test and automatic advance.
class CTestFlow : public OrvexQuelo4::TestElementFrame {
    Q_OBJECT
public:
    CTestFlow();

    // True while a tick's stop pass runs (a nested tick then skips the stop rules).
    bool tickBusy() const { return fTickBusy; }

protected:
    std::shared_ptr<OrvexQuelo4::ConfigFrame> newConfiguration() const override;
    std::shared_ptr<OrvexQuelo4::TestElementFrame> newElement() const override;
    std::shared_ptr<OrvexQuelo4::ResultFrame> newResult() const override;
    void initializeResult(OrvexQuelo4::ResultFrame& result,
                          const std::shared_ptr<OrvexQuelo4::ConfigFrame>& config) override;

    void onStartTest() override;
    void onResultTimerTick() override;
    void onStopTest() override;
    void onRetestTheChannel(const QString& sData, const QString& sKey) override;
    // The tick after its collection pass: caption, intake, remaining times, stop rules, alert.
    void ResultTick(const std::shared_ptr<CQuelo4Result>& data);

private:
    std::shared_ptr<CConfigFlow> flowConfig() const;
    // The per-channel stop rules over the tick's entries; the channels with invalid data are
    // added to `alert`. True when the stop of the last channel began a new run (the run on the
    // remaining channels): the tick then does nothing more.
    bool stopPass(const QStringList& entries, QString& alert);

    bool fTickBusy = false;
};
