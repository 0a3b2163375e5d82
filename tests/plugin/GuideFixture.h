/*
 * Gives a guide window something to run against in memory and notes what the window does with it.
 * An Element ties a base element to a fake configuration, result and limits; the window under test
 * reads from these and gets its child views from RecordingFactory. The views write their calls to
 * one shared list, while FakeResult keeps its own lists of wave data requests and limit updates.
 * The shared list outlives a window, so a test clears it before the calls it wants to check.
 */
#pragma once

// Fakes of the test guide window's neighbours: an element made of the host's base element with a
// configuration, limits and a result over real waveform buffers, and recording child views
// installed through the window's view factory.

#include "graph/data/CDynamicArray.h"
#include "graph/data/CTrumpetCurveSetting.h"
#include "host/BaseTestElement.h"
#include "host/IConfigData.h"
#include "host/ILimitData.h"
#include "host/IResultData.h"
#include "host/Standard.h"
#include "host/Standards.h"
#include "host/TestGuideSettings.h"
#include "plugin/interfaces/GuideServices.h"
#include "plugin/interfaces/GuideViewFactory.h"
#include "plugin/interfaces/IFullscreenView.h"
#include "plugin/interfaces/ILivePanel.h"
#include "plugin/interfaces/IResultView.h"
#include "tests/host/HostStubs.h"

#include <QLabel>
#include <QStringList>
#include <map>
#include <memory>

namespace guidetest {

using TextCollection = orvex::Collection<QString>;
using TextCollectionPtr = std::shared_ptr<TextCollection>;

// Every call a view receives, in order, as "<view><type>.<member>(<args>)".
inline QStringList& callLog() {
    // A static inside an inline function is one object for the whole program, so every source file
    // that includes this header writes to the same list.
    static QStringList log;
    return log;
}

inline QString collectionText(const TextCollectionPtr& c) {
    // A null collection reads as "none" and an empty one as empty text, so the log tells the two
    // apart. Entries a and b give "a;b".
    if (!c) return QStringLiteral("none");
    QStringList items;
    for (const QString& item : *c)
        items << item;
    return items.join(QLatin1Char(';'));
}

// Puts the type into the name in front of each entry, as in "live100.ClearValues()", so a test can
// pick out one panel's calls by prefix.
class RecordingLivePanel : public OrvexQuelo4::ILivePanel {
public:
    RecordingLivePanel(long type, QWidget* parent)
        : ILivePanel(parent), m_name("live" + QString::number(type)) {}
    void Initialize(const QString& unit) override { log("Initialize", unit); }
    void TimeRemaining(const QString& text) override { log("TimeRemaining", text); }
    void TimeRemainingChk(int32_t flag) override { log("TimeRemainingChk", QString::number(flag)); }
    void ChannelSelected(const TextCollectionPtr& grid) override {
        log("ChannelSelected", collectionText(grid));
    }
    void InitTimeIndicators(const TextCollectionPtr& grid) override {
        log("InitTimeIndicators", collectionText(grid));
    }
    // The result itself is not looked at; the two overloads differ in the log by their argument
    // count. An empty text in the second leaves "2 args " with its trailing blank, which an exact
    // comparison has to include.
    void DisplayResults(const std::shared_ptr<CQuelo4Result>&) override { log("DisplayResults", "1 arg"); }
    void DisplayResults(const std::shared_ptr<CQuelo4Result>&, const QString& text) override {
        log("DisplayResults", "2 args " + text);
    }
    void DisplayRemTime(int32_t channel, int32_t seconds) override {
        log("DisplayRemTime", QString::number(channel) + "," + QString::number(seconds));
    }
    void SelectedComboCtl() override { log("SelectedComboCtl"); }
    void ClearValues() override { log("ClearValues"); }
    void LoadingDose(const QString& v) override { log("LoadingDose", v); }
    void BolusVolume(const QString& v) override { log("BolusVolume", v); }
    void LockOutTime(const QString& v) override { log("LockOutTime", v); }

    void log(const char* member, const QString& args = QString()) {
        callLog() << m_name + "." + member + "(" + args + ")";
    }
    // The re-test button, as the user presses it.
    void pressRetest(const QString& data, const QString& key) { emit RetestTheChannel(data, key); }

private:
    QString m_name;
};

// Logs as the live panel does, with "grid" and the type as the prefix.
class RecordingResultView : public OrvexQuelo4::IResultView {
public:
    RecordingResultView(long type, QWidget* parent)
        : IResultView(parent), m_name("grid" + QString::number(type)) {}
    void Initialize(const std::shared_ptr<orvex::ITestElement>&) override { log("Initialize"); }
    void ShowTestResult(const std::shared_ptr<orvex::IResultData>& r) override {
        log("ShowTestResult", r ? "result" : "none");
    }
    void ClearItems() override { log("ClearItems"); }
    void ClearValues() override { log("ClearValues"); }
    void SelectStandard(const QString& a, const QString& c, bool calc) override {
        log("SelectStandard", a + "," + c + "," + (calc ? "True" : "False"));
    }
    void UpdateItem(const QString& key, const QString& value) override {
        log("UpdateItem", key + "," + value);
    }
    void RemoveItems(const QString& key) override { log("RemoveItems", key); }

    void log(const char* member, const QString& args = QString()) {
        callLog() << m_name + "." + member + "(" + args + ")";
    }
    void press(int button) { emit MouseDown(button, 0, 100, 100); }

private:
    QString m_name;
};

class RecordingFullscreen : public OrvexQuelo4::IFullscreenView {
public:
    explicit RecordingFullscreen(QWidget* parent) : IFullscreenView(parent) {
        // Opaque, so that a screenshot shows what covers the window in full-screen mode.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(40, 48, 64));
        p.setColor(QPalette::WindowText, QColor(255, 255, 255));
        setPalette(p);
        auto* label = new QLabel(QStringLiteral("Four-pane view"), this);
        label->move(20, 20);
    }
    void Initialize(const std::shared_ptr<orvex::ITestElement>&, OrvexQuelo4::FTestGuide* owner, bool live,
                    const TextCollectionPtr& channels, const TextCollectionPtr&) override {
        // The three-argument arg() fills its places in one pass. Chained calls would take the %1
        // inside a channel text such as "Pump A%1" for another place and garble the entry.
        callLog() << QStringLiteral("full.Initialize(%1,%2,%3)")
                         .arg(owner ? "window" : "none", live ? "True" : "False", collectionText(channels));
    }
    void DisableTimer() override { callLog() << QStringLiteral("full.DisableTimer()"); }
    void exit() { emit ExitFullScreen(); }
};

// The views are made with plain new and belong to the Qt parent they are given, which deletes
// them; nothing here keeps a pointer.
class RecordingFactory : public OrvexQuelo4::IGuideViewFactory {
public:
    OrvexQuelo4::ILivePanel* createLivePanel(long type, QWidget* parent) override {
        return new RecordingLivePanel(type, parent);
    }
    OrvexQuelo4::IResultView* createResultView(long type, QWidget* parent) override {
        return new RecordingResultView(type, parent);
    }
    OrvexQuelo4::IFullscreenView* createFullscreenView(QWidget* parent) override {
        return new RecordingFullscreen(parent);
    }
};

// A configuration of one of the four classes (ConfigTestType), or of none (ForeignConfig).
class FakeConfig : public orvex::test::ConfigDataStub, public OrvexQuelo4::IGuideConfig {
public:
    explicit FakeConfig(long type) : type(type) {
        settings->SetButtonMask(3);
        grid->Add("100#10#0#00:00:00");
        grid->Add("50#10#0#00:00:00");
    }
    long ConfigTestType() const override { return type; }
    std::shared_ptr<orvex::ITestGuideSettings> TestGuideConfig() const override { return settings; }
    TextCollectionPtr GridDetails() const override { return grid; }
    int32_t TimeReachedChecked() const override { return timeChecked; }
    int32_t TimeReachedHour() const override { return hours; }
    int32_t TimeReachedMins() const override { return minutes; }
    int32_t PressureUnit() const override { return 2; }
    // Three different numbers, so that a value sent to the wrong member of the panel shows up in
    // the log.
    int32_t LoadingDose() const override { return 1; }
    int32_t BolusVloume() const override { return 5; }
    int32_t LockoutTiime() const override { return 60; }

    long type;
    std::shared_ptr<orvex::TestGuideSettings> settings = std::make_shared<orvex::TestGuideSettings>();
    TextCollectionPtr grid = std::make_shared<TextCollection>();
    int32_t timeChecked = 1;
    // 1 hour 30 minutes is 1 * 3600 + 30 * 60 = 5400 seconds, the figure the set-up test expects
    // in TimeRemaining.
    int32_t hours = 1;
    int32_t minutes = 30;
};

// Lacks the IGuideConfig base, so a cast to that interface finds nothing and there is no type,
// settings or grid to read from it.
class ForeignConfig : public orvex::test::ConfigDataStub {};

// A result with channel stores keyed "CHNAME<n><name>", each with real buffers.
class FakeResult : public orvex::test::ResultDataStub, public OrvexQuelo4::IGuideResult {
public:
    explicit FakeResult(long type) : type(type) {}
    long Status() const override { return status; }

    long ResultTestType() const override { return type; }
    std::shared_ptr<CDynamicArray> ReturnKeyIndexWaveData(const QString& key, int32_t index,
                                                          bool avg) override {
        // Noted before the search, so a request that finds no store is recorded too. Key "CHNAME1"
        // with avg set gives "CHNAME1 avg".
        requests << key + (avg ? " avg" : " inst");
        Store* store = nullptr;
        // The key may leave out the channel's name. "CHNAME1" matches "CHNAME1Pump A" but not
        // "CHNAME10Pump B", because the character after the key must not be a digit. For the same
        // reason a name passed to addChannel should not begin with a digit. The size is compared
        // first, so an exact match does not read past the end.
        for (auto& [storeKey, s] : stores)
            if (!store && storeKey.startsWith(key) &&
                (storeKey.size() == key.size() || !storeKey[key.size()].isDigit()))
                store = &s;
        // Falls back to the index, counted from 1 in the map's text order and not in channel
        // order: "CHNAME10Pump B" sorts before "CHNAME1Pump A", so index 1 is channel 10 there.
        if (!store && index > 0 && index <= int(stores.size()))
            store = &std::next(stores.begin(), index - 1)->second;
        if (!store) return nullptr;
        return avg ? store->avg : store->inst;
    }
    void UpdateFlowCurveLimit(const std::shared_ptr<orvex::IStandard>& standard) override {
        limitUpdates << (standard ? standard->AlphaName() : QStringLiteral("none"));
    }

    // A channel store with `seconds` samples in each buffer.
    void addChannel(int number, const QString& name, int seconds) {
        Store s{std::make_shared<CDynamicArray>(), std::make_shared<CDynamicArray>()};
        // The list copies the shared pointers, not the buffers, so the loop fills the store's own
        // two. Samples run from 100 to 106 and start again at t = 7. Both buffers hold equal
        // values, so a test tells them apart by pointer.
        for (const auto& buffer : {s.inst, s.avg}) {
            buffer->Initialize(100.0f, 1, seconds, std::make_shared<CTrumpetCurveSetting>());
            for (int t = 0; t < seconds; ++t)
                buffer->Add(100.0f + float(t % 7), t);
        }
        // emplace keeps an existing entry, so adding the same number and name twice leaves the
        // first buffers in place.
        stores.emplace("CHNAME" + QString::number(number) + name, s);
    }

    struct Store {
        std::shared_ptr<CDynamicArray> inst;
        std::shared_ptr<CDynamicArray> avg;
    };
    long type;
    long status = 0;
    std::map<QString, Store> stores;
    QStringList requests;
    QStringList limitUpdates;
};

using FakeLimits = orvex::test::TwoStandardsLimits;

// A test element of the type with its configuration, limits and result.
struct Element {
    // config is made even when the foreign one is set; changing it then has no effect on what the
    // base element hands out.
    explicit Element(long type, bool foreignConfig = false)
        : base(std::make_shared<orvex::BaseTestElement>()), config(std::make_shared<FakeConfig>(type)),
          result(std::make_shared<FakeResult>(type)), limits(std::make_shared<FakeLimits>()) {
        base->Initialize(QStringLiteral("Quelo4"), type, 1);
        if (foreignConfig)
            base->SetConfiguration(std::make_shared<ForeignConfig>());
        else
            base->SetConfiguration(config);
        base->SetResult(result);
        base->SetLimits(limits);
    }
    // The objects the base element was given, kept under their concrete types so that a test can
    // change a status or add a channel while the window is open.
    std::shared_ptr<orvex::BaseTestElement> base;
    std::shared_ptr<FakeConfig> config;
    std::shared_ptr<FakeResult> result;
    std::shared_ptr<FakeLimits> limits;
};

} // namespace guidetest
