#pragma once

#include "platform/automation/Collection.h"
#include "platform/automation/Variant.h"
#include "vti/decode/RecordRouting.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class CChannelRun;
namespace OrvexQueloLink::LossLine {
struct Loss;
}

// One collection pass of live data: the access object's GetResult creates it, Parse decodes the
// records of each port into the channel runs, and the plug-in takes it as the sign that data
// arrived and reads the running channels from it.
//
// The flow and bolus members work on the samples of the channel decoded last (process-wide, as
// the plug-in expects). Sample indexes are 64-bit.
class CQuelo4Result {
public:
    // Finds a channel run by its test-wide number; null when the run has none.
    using ChannelLookup = std::function<std::shared_ptr<CChannelRun>(int testWideNumber)>;

    // With fArrLength: the number of records of the test-wide channel iloop (start marker not
    // counted); otherwise makes that channel the current one and returns 0.
    orvex::Variant ExecuteLoop(int32_t iloop, bool fArrLength = false);
    int32_t LShiftLong(double value, int16_t Shift);
    int32_t RShiftLong(double value, int16_t Shift);
    void DrawPCATextView(QString& sBolusValue);
    double ulFlowRate(double Time, double vol);
    double ulInstFlowRateGraph(int64_t nIndex, int64_t nStep);
    double ulInstFlowRate(int64_t nIndex, int64_t nStep);
    int16_t BolusStartEnds(int64_t nIndex);
    QString RunningChannels() const;
    void setRunningChannels(const QString& v);
    // Nothing writes it: always empty.
    QString SelectedChannels() const { return m_selectedChannels; }
    void setChannelCollection(std::shared_ptr<orvex::Collection<orvex::Variant>> c) {
        m_channelCollection = c;
    }

    // Library: decodes the lines gathered from one analyzer (channel by channel in key order).
    // False when there was nothing to decode. `rejected` counts lines that were not records.
    // A channel's first record of the pass replaces its live data, unless `keepUnstored` and the
    // run's data were not stored yet (DataUpdated): then they are added to.
    bool Parse(const QStringList& lines, const vti::RecordRouting& routing, const ChannelLookup& lookup,
               int* rejected = nullptr, bool keepUnstored = false);

private:
    // The link server's word that it dropped records of a channel: the channel's run learns
    // which, so that the seconds are not taken for measured ones.
    static void noteLinkLoss(const OrvexQueloLink::LossLine::Loss& loss, const vti::RecordRouting& routing,
                             const ChannelLookup& lookup);
    double referenceRate(const CChannelRun& run) const;
    double bolusVolume(const CChannelRun& run) const;
    // Dual Flow: the secondary rate and the primary volume of the run's settings row.
    double secondaryRate(const CChannelRun& run) const;
    double primaryVolume(const CChannelRun& run) const;
    // The run's settings row; a null text when it has none.
    QString settingsRow(const CChannelRun& run) const;

    ChannelLookup m_lookup;
    QString m_selectedChannels;
    std::shared_ptr<orvex::Collection<orvex::Variant>> m_channelCollection;
};
