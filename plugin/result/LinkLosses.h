#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

class CChannelRun;
class CChannelStore;

namespace OrvexQuelo4 {

class ResultFrame;

// The seconds of a channel whose records the link lost (its client took nothing for longer than
// the link server keeps records, or the machine stalled): the channel's run learns them as the
// records come (vti RecordGaps), the result marks them in the channel's waveforms, which keep
// them with the stored result, and names them. Everything here is read from the waveforms, so
// a result stored before has none and reads as it did.
class LinkLosses {
public:
    // Marks the spans the run lost since the last batch in the store's waveforms, before the
    // batch's records are stored; the spans marked (elapsed seconds, both ends included).
    static std::vector<std::pair<int32_t, int32_t>> mark(CChannelRun& run, const CChannelStore& store);
    // "<caption>: records from 00:25:12 to 00:37:40 were lost at the link" (each span of the
    // channel, "... and from ... to ..."); empty for a channel that lost none.
    static QString note(const CChannelStore& store);
    // The note of each such channel of the result's stores that are not archived, in order.
    static QStringList notes(const ResultFrame& result);
    // "<caption>: Secondary Flow, Overall percentage error not judged: records from 00:02:48 to
    // 00:13:31 were lost at the link: run the test again": one line for each channel of the
    // result's stores that are not archived, and each reason, whose figures are left not judged
    // for seconds the link lost (ResultFrame::TextInsteadOfValue says so in their place). A row
    // under a head is named with it ("Bolus # 1 Duration"), and takes its head's reason where
    // its own place says only "not judged". Read from what a stored result keeps too.
    static QStringList notJudgedNotes(const ResultFrame& result);
    // Whether the store's channel lost any seconds (its waveform keeps them).
    static bool lostAny(const CChannelStore& store);
    using Spans = std::vector<std::pair<int32_t, int32_t>>;
    // The spans of the store's waveform that lie within the seconds from..to (both included; to
    // < 0: to the end).
    static Spans within(const CChannelStore& store, int32_t from, int32_t to);
    // "not judged: records from 00:00:35 to 00:10:03 were lost at the link" ("... and from ...
    // to ..." for each further span): what a row says in its value's place when its figure
    // would be taken over those seconds; empty for no spans.
    static QString notJudged(const Spans& spans);
};

} // namespace OrvexQuelo4
