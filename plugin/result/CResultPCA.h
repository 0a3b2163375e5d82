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
    // A bolus whose seconds straddle seconds the link lost: its block's "Bolus # n" row says so in
    // its value ("not judged: records from ... were lost at the link", kept with the result), and
    // its duration, rate and volume say kNotJudged and are left out of the bolus averages. The
    // averages without a bolus left, and a basal rate without a measured second left, say why
    // too. See NotJudgedOverLostSeconds.
    QString NotJudgedOverLostSeconds(const CChannelStore& store, const CMeasurement& m) const override;
    static constexpr const char* kNotJudged = "not judged";

protected:
    void setRunStoreFields(CChannelStore& store, const orvex::SettingsRow& row) override;
    // Reads the batch record by record without a search through a bolus list read before.
    void storeRecords(CChannelRun& run, CChannelStore& store, const QString& suffix,
                      const QString& data) override;
    // Seconds the link lost: a bolus under way at the record before them is taken over them;
    // otherwise they fell in basal time, and their flow is left out of the basal rate.
    void lostSeconds(CChannelRun& run, CChannelStore& store, const QString& suffix,
                     const LostSpans& spans) override;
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

    // What a channel's run lost at the link, for its boluses and its basal rate.
    struct LostAtLink {
        // A span of lost seconds in basal time: the volume (ml) and seconds from the record
        // before it to the one after it, left out of the basal rate; `before` is the time of the
        // record before it.
        struct Gap {
            std::pair<int32_t, int32_t> span;
            double before = 0;
            double volume = 0;
            double seconds = 0;
            bool excluded = true;
        };
        std::vector<Gap> gaps;
        // The boluses whose seconds straddle lost seconds, by bolus number, with those spans.
        QHash<qint64, LostSpans> crossed;
        // The sums of the crossed boluses listed, kept out of the averages.
        qsizetype crossedCount = 0;
        float crossedDuration = 0;
        float crossedRate = 0;
        float crossedVolume = 0;
        // The bolus starts the channel had counted at the last record stored.
        qint64 starts = 0;
        // The flow of the gaps left out of the basal rate.
        double excludedVolume() const;
        double excludedSeconds() const;
    };
    // The channel's losses, none when it lost nothing (the usual case costs one flag).
    LostAtLink* lostAtLink(const QString& suffix) const;
    // After a record's counters: a bolus counted since the last record whose start lies before
    // the last gap in basal time began before the gap and runs over it: the gap is its own
    // (its volume and time are the bolus's, not basal flow) and the bolus is taken over it.
    void bolusOverAGap(LostAtLink& lost, const CChannelStore& store) const;
    // After a bolus's block was added: when the bolus crossed lost seconds, the block's header
    // says so, and the figures of a `completed` one leave the averages.
    void markCrossedBlock(CChannelStore& store, const QString& suffix, const QStringList& entry,
                          bool completed) const;

    // The latest list read per channel suffix.
    mutable QHash<QString, std::shared_ptr<BolusList>> m_bolusLists;
    // Per channel suffix, what its run lost at the link; `m_lostAny` says whether any did.
    mutable QHash<QString, LostAtLink> m_lost;
    bool m_lostAny = false;
    // Per channel suffix, the list whose values the channel's bolus rows were last written from.
    mutable QHash<QString, QString> m_listedLists;
};
