#pragma once

#include "plugin/result/ResultFrame.h"

#include <QHash>

class CConfigPCA;

// The result of the PCA test (test type 400): per channel the basal flow and total volume, the
// bolus averages and, as boluses complete, one block of rows per bolus; a "BolusLock" row marks
// a bolus given in the lockout time and keeps the result failed.
class CResultPCA : public OrvexQuelo4::ResultFrame {
public:
    CResultPCA();

    void Initialize(float rPresetFlowRate, const std::shared_ptr<CConfigPCA>& ccpca);
    std::shared_ptr<CConfigPCA> PcaConfig() const;
    std::shared_ptr<orvex::Collection<QString>> SetChannelsSelectedForTest() const { return nullptr; }
    // The channel of the store has stopped: the bolus it was delivering at its last record is
    // listed as its newest bolus, with what it delivered, its header marked with `kUnderWayMark`
    // (the bolus averages are those of the completed boluses). True when a block was added.
    bool CloseBolusUnderWay(const StorePtr& store);
    // The mark after the header of a bolus under way at the stop: a resource text like the
    // header's own ("Bolus #  2 (under way at the stop)").
    static constexpr const char* kUnderWayMark = "20890::(under way at the stop)";

    // The duration, rate and volume rows below "Bolus average" and below each "Bolus # n".
    bool reportRowJoinsTheOneBefore(const QString& key) const override;

    // The bolus averages of a channel that completed no bolus are no reading of a bolus: they say
    // kNoBolus, or kNoBolusEnded where the one bolus it listed was under way at the stop. Told from
    // the bolus blocks a stored result keeps as well.
    QString TextInsteadOfValue(const CChannelStore& store, const CMeasurement& m) const override;
    bool AnyTextInsteadOfValue(const CChannelStore& store) const override;
    static constexpr const char* kNoBolus = "no bolus";
    static constexpr const char* kNoBolusEnded = "no bolus ended";

protected:
    void setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) override;
    // Reads the batch record by record without a search through a bolus list read before.
    void storeBatch(CChannelRun& run, CChannelStore& store, const QString& suffix,
                    const QString& data) override;
    void storeRecord(CChannelRun& run, CChannelStore& store, const QString& suffix,
                     orvex::LiveRecordFields& fields) override;
    // Removes the bolus rows (and a final "BolusLock" row) and clears the bolus bookkeeping.
    void afterReset(CChannelStore& store) override;

private:
    // A bolus list as read: the number of entries, the newest entry's parts and the sums of
    // durations, rates and volumes (when every entry gives numbers).
    struct BolusList {
        QString text;
        // The entries are the text up to here, each ended by "##"; an entry without its end
        // after them is no entry yet.
        qsizetype ended = 0;
        // The text was a field of a batch, so it holds neither ";" nor "|".
        bool steppable = false;
        qsizetype count = 0;
        QStringList newest;
        bool summed = false;
        float duration = 0;
        float rate = 0;
        float volume = 0;
        // The same sums of volumes and durations unrounded, for the basal rate: a float sum of
        // two 1.234 ml boluses is not the 2.468 ml the analyzer counted.
        double exactVolume = 0;
        double exactDuration = 0;
    };
    // The reading of a channel's list. `prefix`: the reading the caller found the text to start
    // with (or none); a list that starts with the last one read is read on from its last entry.
    const BolusList& bolusList(const QString& suffix, QStringView text, const BolusList* prefix,
                               bool steppable) const;
    // One record: its fields, whose bolus text is `bolusText`; `prefix` as above.
    void storeFields(CChannelRun& run, CChannelStore& store, const QString& suffix,
                     const orvex::LiveRecordFields& f, QStringView bolusText, const BolusList* prefix,
                     bool steppable);

    // From the bolus text split at "^^"; `seconds` is the record's time on the analyzer's clock,
    // `startSeconds` where the newest bolus began on it (-1: the record does not say).
    void bolusCounters(CChannelRun& run, CChannelStore& store, const QList<QStringView>& parts,
                       double seconds, double startSeconds) const;
    // Keeps the distance from the store's lockout start to the newest bolus start for the test
    // element's judgement (the shortest such distance not yet judged).
    static void keepLockoutGap(CChannelStore& store);
    // Sets each earlier bolus's volume row (all but the newest entry of `list`) to the list's
    // volume, from the first entry that differs from the list the rows were last written from.
    void refreshEarlierVolumes(CChannelStore& store, const QString& suffix, QStringView list) const;
    // Whether the store lists a completed bolus: a first bolus block not marked under way.
    // Kept in the rows alone, so a stored result answers it as the run did.
    static bool completedABolus(const CChannelStore& store, bool& listedOne);
    // `mark` follows the block's header text (a bolus under way at the stop says so).
    void addBolusBlock(CChannelStore& store, const QString& suffix, const QStringList& entry,
                       const QString& anchorKey, const QString& mark = QString()) const;

    // The latest list read per channel suffix.
    mutable QHash<QString, std::shared_ptr<BolusList>> m_bolusLists;
    // Per channel suffix, the list whose values the channel's bolus rows were last written from.
    mutable QHash<QString, QString> m_listedLists;
};
