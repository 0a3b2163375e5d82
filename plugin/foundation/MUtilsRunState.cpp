// The plug-in-wide run state of MUtils and the routines that read the running instrument
// access object and the host's analyzer records.
#include "common/Guard.h"
#include "host/IMti.h"
#include "host/IMtiList.h"
#include "host/IMtiProperties.h"
#include "host/IStandard.h"
#include "host/ITestSetup.h"
#include "host/MtiRecord.h"
#include "platform/automation/Runtime.h"
#include "plugin/foundation/ITestGuide.h"
#include "plugin/foundation/MDeclares.h"
#include "plugin/foundation/MUtils.h"
#include "plugin/foundation/PluginWhere.h"
#include "vti/CQuelo4VTI.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace OrvexQuelo4::MUtils {

namespace {

struct GuardedWindow {
    ITestGuide* window = nullptr;
    QPointer<QWidget> widget;
};

GuardedWindow& testGuide() {
    static GuardedWindow w;
    return w;
}

std::shared_ptr<CQuelo4VTI>& vtiObject() {
    static std::shared_ptr<CQuelo4VTI> v;
    return v;
}

// One step of UpdateTheCollection: true when it went through. Nothing is traced.
template <class F> bool attempt(F&& body) {
    try {
        body();
        return true;
    } catch (...) {
        return false;
    }
}

QString propertyValue(const std::shared_ptr<orvex::IMti>& record, const QString& name) {
    const auto properties = record->Properties();
    if (!properties) orvex::raise(orvex::err::ObjectRequired);
    const auto property = properties->Item(name);
    if (!property) orvex::raise(orvex::err::InvalidProcedureCall);
    return property->Value();
}

// The number of a record named "Quelo-4 Plus #<n>"; 0 for any other name.
int32_t numberInName(const QString& name) {
    static const QString prefix = QStringLiteral("Quelo-4 Plus #");
    if (!name.startsWith(prefix)) return 0;
    bool ok = false;
    const int32_t n = name.mid(prefix.size()).toInt(&ok);
    return ok && n > 0 ? n : 0;
}

} // namespace

bool mfRestartMode = false;
TextCollectionPtr mcolChannelInfo;
std::vector<std::shared_ptr<orvex::IStandard>> maStandards;
TextCollectionPtr mcolGraphTypes;
TextCollectionPtr mcolSelectedSNs;

ITestGuide* GlobalTGObj() {
    auto& w = testGuide();
    // A window that is gone is never handed out, even though nobody set the reference back.
    return w.widget ? w.window : nullptr;
}

void setGlobalTGObj(ITestGuide* window) {
    orvex::guarded(PLUGIN_WHERE("MUtils", "GlobalTGObj"), [&] {
        auto& w = testGuide();
        w.window = window;
        w.widget = window ? window->guideWindow() : nullptr;
        if (window && !w.widget) w.window = nullptr;
    });
}

std::shared_ptr<CQuelo4VTI> GlobalVTIObj() {
    return vtiObject();
}

void setGlobalVTIObj(std::shared_ptr<CQuelo4VTI> vti) {
    vtiObject() = std::move(vti);
}

void UpdateTheCollection(TextCollectionPtr& data, FlagCollectionPtr& stop, bool keepStop) {
    const auto vti = vtiObject();
    if (!vti) return;
    const int32_t n = vti->ChnMeasurementCount();
    if (!data) {
        data = std::make_shared<TextCollection>();
        if (!keepStop) stop = std::make_shared<FlagCollection>();
    }
    for (int32_t i = 1; i <= n; ++i) {
        const auto run = vti->ChannelData(i);
        if (!run) continue;
        const QString k = QString::number(run->OrgChnNumber());
        const QString live = run->StoreData();
        const bool stopped = run->TestStopStatus();
        // A channel the collections hold already is replaced, which moves it to the end. Asked
        // first, not found by a refused Add: every tick of every view that reads the channels
        // comes here for every channel, and a refusal is an exception thrown and caught.
        const bool dataAdded = !data->Contains(k) && attempt([&] { data->Add(live, k); });
        bool stopAdded = true;
        if (dataAdded && !keepStop)
            stopAdded = stop && !stop->Contains(k) && attempt([&] { stop->Add(stopped, k); });
        if (dataAdded && stopAdded) continue;
        if (data->Contains(k)) attempt([&] { data->Remove(k); });
        attempt([&] { data->Add(live, k); });
        if (!keepStop && stop) {
            if (stop->Contains(k)) attempt([&] { stop->Remove(k); });
            attempt([&] { stop->Add(stopped, k); });
        }
    }
}

int32_t StoreMtiData(const std::shared_ptr<orvex::ITestSetup>& setup,
                     const std::shared_ptr<orvex::IMti>& record) {
    static const char* where = PLUGIN_WHERE("MUtils", "StoreMtiData");
    int32_t result = 0;
    orvex::guarded(where, [&] {
        const auto list = setup ? setup->Mtis() : nullptr;
        if (!list || !record) return;
        QStringList serials = record->SerialNumber().split(QLatin1Char(','));
        const QStringList firmwares = record->Firmware().split(QLatin1Char(','));
        QStringList runs, works, numbers;
        orvex::step(where,
                    [&] { runs = propertyValue(record, QStringLiteral("RUNCHA")).split(QLatin1Char(';')); });
        // Records made before analyzers kept their search number have none: nothing to trace.
        if (const auto properties = record->Properties())
            if (const auto p = properties->Item(QString::fromLatin1(CQuelo4VTI::kAnalyzerNumbers)))
                numbers = p->Value().split(QLatin1Char(','));
        orvex::step(
            where, [&] { works = propertyValue(record, QStringLiteral("WORKCHA")).split(QLatin1Char(';')); });
        // The list may or may not end with a "," (the instrument library hands it without):
        // only an empty piece after the last "," is no analyzer.
        if (!serials.isEmpty() && serials.last().trimmed().isEmpty()) serials.removeLast();

        result = 1;
        for (qsizetype i = 0; i < serials.size(); ++i) {
            const QString serial = serials[i].trimmed();
            auto fresh = std::make_shared<orvex::MtiRecord>();
            // The analyzer is named by its number in the search, as the window's caption names it;
            // a record that does not give it names it by its place in the run.
            bool numbered = false;
            const int number = numbers.value(i).trimmed().toInt(&numbered);
            orvex::step(where, [&] {
                fresh->SetIdentity(QStringLiteral("Quelo-4 Plus #") +
                                       QString::number(numbered && number > 0 ? number : i + 1),
                                   serial, firmwares.value(i).trimmed());
            });
            if (i < works.size())
                orvex::step(where, [&] { fresh->SetProperty(QStringLiteral("WORKCHA"), works[i]); });
            if (i < runs.size())
                orvex::step(where, [&] { fresh->SetProperty(QStringLiteral("RUNCHA"), runs[i]); });

            bool merged = false;
            orvex::step(where, [&] {
                for (const auto& existing : list->Items()) {
                    if (!existing || !existing->Name().contains(QStringLiteral("Quelo-4 Plus"))) continue;
                    if (existing->SerialNumber() == serial) {
                        const auto from = fresh->Properties();
                        const auto into = existing->Properties();
                        if (from) {
                            if (into) {
                                for (const auto& p : into->Items())
                                    into->Remove(p->Name());
                                for (const auto& p : from->Items())
                                    into->Add(p->Clone());
                            }
                        }
                        result = static_cast<int32_t>(existing->ID());
                        merged = true;
                        return;
                    }
                    if (existing->ID() >= result) result = static_cast<int32_t>(existing->ID()) + 1;
                }
            });
            // An empty serial inside the list ends it.
            if (serial.isEmpty() && i > 0) {
                result -= 1;
                return;
            }
            if (!merged && result > 0)
                orvex::step(where, [&] {
                    fresh->SetOwner(QStringLiteral("Quelo4"), result);
                    list->Add(fresh);
                });
        }
    });
    return result;
}

int32_t ReturnInstrumentNo(const std::shared_ptr<orvex::ITestSetup>& setup, const QString& key) {
    static const char* where = PLUGIN_WHERE("MUtils", "ReturnInstrumentNo");
    return orvex::guarded(
        where,
        [&]() -> int32_t {
            const auto list = setup ? setup->Mtis() : nullptr;
            if (!list) orvex::raise(orvex::err::ObjectRequired);
            const std::vector<std::shared_ptr<orvex::IMti>> records = list->Items();
            QString works;
            // Where each record's entries begin, and the record.
            std::vector<std::pair<qsizetype, size_t>> starts;
            for (size_t r = 0; r < records.size(); ++r) {
                const auto& record = records[r];
                if (!record || !record->Properties()) continue;
                orvex::step(where, [&] {
                    const QString value = propertyValue(record, QStringLiteral("WORKCHA"));
                    starts.emplace_back(works.count(QLatin1Char(',')), r);
                    works += value + QLatin1Char(',');
                });
            }
            const QStringList pieces = works.split(QLatin1Char(','));
            for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
                const QString& p = pieces[i];
                if (p.isEmpty() || !key.contains(p, Qt::CaseSensitive)) continue;
                // The first record of a run holds the channels of all its analyzers, four each;
                // the run's further records follow it, one an analyzer, each named by the
                // analyzer's number in the search, as the window's caption numbers it.
                const auto holder = std::find_if(starts.rbegin(), starts.rend(),
                                                 [&](const auto& start) { return start.first <= i; });
                const size_t analyzer = holder->second + static_cast<size_t>((i - holder->first) / 4);
                if (analyzer < records.size() && records[analyzer])
                    if (const int32_t named = numberInName(records[analyzer]->Name())) return named;
                return static_cast<int32_t>(i / 4 + 1);
            }
            return 0;
        },
        int32_t{0});
}

void resetRunStateForTest() {
    testGuide() = GuardedWindow{};
    vtiObject().reset();
    mfRestartMode = false;
    mcolChannelInfo.reset();
    maStandards.clear();
    mcolGraphTypes.reset();
    mcolSelectedSNs.reset();
    MDeclares::mfRunAutoAdvance = false;
    MDeclares::mlAutoStartStage = 0;
    MDeclares::mfResultValueAsked = false;
}

} // namespace OrvexQuelo4::MUtils
