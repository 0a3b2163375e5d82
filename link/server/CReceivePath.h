#pragma once

#include "link/server/ClockReckoning.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace linkserver {

// The receive side of one port: splits what the analyzer sends into lines, keeps the latest
// status line, and queues the 23-character data lines per analyzer channel until a client takes
// them out. Plain code, so the line rules can be tested from strings alone.
class CReceivePath {
public:
    // Lines of a channel that no client is taking out are kept up to this many (the newest).
    static constexpr int kUnclaimedLimit = 256;
    // A channel counts as being taken out for this long (clock time) after its last RetrieveData.
    static constexpr int64_t kClaimLapseMs = 60000;

    CReceivePath();

    // First open: empty buffer, new empty queue. Last close: empty buffer, no queue.
    void openQueue();
    void dropQueue();
    bool hasQueue() const { return m_hasQueue; }

    // The receive event's work on the characters just read from the port.
    void receive(const QString& text);

    // Number of queued lines (the queue's Count).
    int count() const { return m_count; }
    // Moves the channel's queued lines out, oldest first. When lines of a channel that a client
    // had taken out were dropped since (its client took nothing for longer than the claim lapse,
    // and more than the unclaimed limit came meanwhile), a loss line heads them (LossLine). The
    // first line of each alarm letter among the dropped ones was kept: each stands where it came,
    // between the loss lines of the lines dropped before and after it.
    QStringList RetrieveData(int32_t lChnNumber);
    // Whether a data line reports an alarm that ends its channel's test in some test type: its
    // event letter (the second character) is "b", "a" or "o", in either case.
    static bool isAlarmLine(const QString& lineText);
    // The alarm letters: at most this many lines of a channel are kept among those dropped.
    static constexpr int kAlarmLetters = 3;
    // Drops the channel's queued lines and returns them (oldest first) for the trace.
    QStringList RemoveFIFoData(int32_t lChannelNumber);

    // What the port had of each channel at the clock time `nowMs`: for each channel that sent
    // any record since the port's first open (taken out or not), in channel order, its newest
    // data line and, after a "|", how far into its run the channel was at `nowMs` by the timing
    // of its records (ms of the record's own clock, at least that of the newest record): the
    // records of a run come one a second, each as its second ends or later, so the records that
    // came soonest after their seconds' ends tell the channel's clock, and its rate against ours
    // (ClockReckoning). Entries are joined by ";".
    QString channelsAt(int64_t nowMs) const;

    QString PrimeStatusString;
    const QString& rxBuffer() const { return m_rxBuffer; }
    // Hands the characters of the unfinished line over to a reply wait, which reads the input
    // from then on.
    QString takeRxBuffer() { return std::exchange(m_rxBuffer, QString()); }

    // A line's text is queued when it is exactly 23 characters, characters 3 to 22 are not all
    // "0", and no ":" stands at character 3 or later.
    static bool isDataLine(const QString& lineText);
    // The analyzer channel of a queued line: its first digit plus 1, 0 when it is not a digit.
    static int32_t channelOf(const QString& lineText);

    // The clock the claim lapse is measured on; tests replace it.
    std::function<int64_t()> now;

private:
    static constexpr int kChannels = 11; // 0 (no digit) and 1..10
    // Lines dropped in a row: how many, the first and the last.
    struct Dropped {
        int64_t count = 0;
        QString first;
        QString last;
    };
    // 0, 1, 2 for a line whose event letter is "b", "a", "o" (either case); -1 for any other.
    static int alarmLetter(const QString& lineText);
    struct ChannelQueue {
        std::deque<QString> lines;
        bool claimed = false;
        // A client has taken this channel's lines out since the queue opened or the channel
        // stopped: lines dropped now are lines of its run, and it is told of them.
        bool taken = false;
        int64_t lastRequestMs = 0;
        // The lines dropped since the client last took the channel's lines out (after the
        // alarm lines kept of them, when there are).
        Dropped dropped;
        // The first line among them of each alarm letter (an air bubble, an air lock, an over
        // pressure) is kept, not dropped, with the count of the lines dropped before it: it ends
        // the channel's test when its test acts on that alarm, and a run that never saw it would
        // measure on after its pump stopped. Which alarm a test acts on is the run's to say, so
        // each letter's first is kept, whichever came first: one letter a test does not act on
        // must not cost the one it does. One a letter, so at most kAlarmLetters.
        struct Kept {
            Dropped before;
            QString line;
        };
        std::vector<Kept> kept;
        unsigned keptLetters = 0; // bit n: alarm letter n was kept
        QString newest; // the newest line that came, taken out or not
        // Where the channel's clock stands against ours, by when its records came.
        ClockReckoning clock;
    };
    void enqueue(const QString& lineText);
    bool isClaimed(ChannelQueue& q);

    QString m_rxBuffer;
    bool m_hasQueue = false;
    int m_count = 0;
    std::array<ChannelQueue, kChannels> m_queues;
};

} // namespace linkserver
