/*
 * Keeps the measurement rows and waveform buffers of one channel and answers lookups on them.
 * AddMeasurement files a row under its own key, and MeasurementData reads it back by that key or
 * by position. WaveObjInitialize replaces the buffers, so a pointer taken from WaveData before the
 * call still refers to the old one.
 */
#include "plugin/foundation/CChannelStore.h"

#include "common/Guard.h"
#include "graph/data/CDynamicArray.h"
#include "platform/automation/Runtime.h"
#include "plugin/foundation/CMeasurement.h"
#include "plugin/foundation/ChannelKey.h"
#include "plugin/foundation/PluginWhere.h"

CChannelStore::CChannelStore() = default;
CChannelStore::~CChannelStore() = default;

void CChannelStore::AddMeasurement(const std::shared_ptr<orvex::IMeasurement>& measurement) {
    orvex::guarded(PLUGIN_WHERE("CChannelStore", "AddMeasurement"), [&] {
        auto own = std::dynamic_pointer_cast<CMeasurement>(measurement);
        // The cast gives null for a null argument as well as for another implementation, so both
        // end here before Key is called.
        if (!own) orvex::raise(orvex::err::TypeMismatch);
        // The collection refuses a key it holds already, in any letter case.
        m_measurements.Add(own, own->Key());
    });
}

CChannelStore::MeasurementPtr CChannelStore::MeasurementData(const QString& sKey, bool byPosition) const {
    return orvex::guarded(
        PLUGIN_WHERE("CChannelStore", "MeasurementData"),
        [&]() -> MeasurementPtr {
            // The text "2" gives the second row, which is the first one after the header row.
            if (byPosition) return m_measurements.Item(orvex::rt::toInteger(orvex::rt::parseNumber(sKey)));
            return m_measurements.Item(sKey);
        },
        MeasurementPtr());
}

int32_t CChannelStore::Count() const {
    return m_measurements.Count();
}

void CChannelStore::WaveObjInitialize(bool fAvg, bool fCalcTC) {
    static const char* where = PLUGIN_WHERE("CChannelStore", "WaveObjInitialize");
    orvex::step(where, [&] {
        // The old buffer goes first, so if creating the new one fails the next step finds null and
        // raises, instead of switching the old curve's calculation on.
        m_waveData.reset();
        m_waveData = std::make_shared<CDynamicArray>();
    });
    if (fCalcTC)
        orvex::step(where, [&] {
            if (!m_waveData) orvex::raise(orvex::err::ObjectRequired);
            m_waveData->setCalculateTC(true);
        });
    if (fAvg) orvex::step(where, [&] { m_avgWaveData = std::make_shared<CDynamicArray>(); });
}

bool CChannelStore::CheckTheKey(const QString& sKey,
                                const std::vector<std::shared_ptr<CChannelStore>>& stores) {
    for (const auto& store : stores)
        if (store && store->ChannelKey() == sKey) return true;
    return false;
}

bool CChannelStore::IsChannel(const QString& codeAndNumber) const {
    return OrvexQuelo4::isKeyOfChannel(m_channelKey, codeAndNumber, m_name);
}
