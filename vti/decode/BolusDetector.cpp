#include "vti/decode/BolusDetector.h"

#include "common/SettingsRow.h"
#include "common/Trace.h"
#include "platform/automation/Runtime.h"
#include "vti/decode/ChannelHistory.h"
#include "vti/decode/FlowArithmetic.h"

#include <QStringBuilder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vti {

namespace {

constexpr double kEdgeFactor = 2;

// Whole-number division as the analyzer's software does it: both operands rounded (halves to
// even), remainder dropped; a divisor that rounds to 0 counts as an infinitely large quotient.
bool quotientAtLeast(double a, double b, double k) {
    const double rb = orvex::rt::roundHalfEven(b);
    if (rb == 0) return true;
    return std::trunc(orvex::rt::roundHalfEven(a) / rb) >= k;
}
bool quotientAbove(double a, double b, double k) {
    const double rb = orvex::rt::roundHalfEven(b);
    if (rb == 0) return true;
    return std::trunc(orvex::rt::roundHalfEven(a) / rb) > k;
}

double inst(const ChannelHistory& s, int64_t index, int64_t step) {
    return FlowArithmetic::instFlowRate(s, index, step, true);
}

QString number(double v) {
    return orvex::rt::doubleText(v);
}

} // namespace

double BolusDetector::referenceRate(const QString& testId, const QString& row) {
    // A PCA row's first field is the loading dose in millilitres. Read as a rate it put the
    // threshold (twice the reference) below any basal flow: a steady pump's flow rose at its
    // first second and never fell again. A bolus rises from the basal flow. Without a basal
    // rate the reference would be 0 and the ratio rule would judge the falls: a one-second dip
    // to 90 ml/h inside a bolus of 300 ml/h ended the bolus there, and readings alternating
    // between 450 and 150 ml/h split one bolus into four. There is no basal flow to stay above
    // then, and the row's first field is the reference as it always was.
    if (testId == QLatin1String("400")) {
        const orvex::SettingsRow fields(400, row);
        const double basal = orvex::rt::leadingNumber(fields.field(orvex::RowField::BasalRate));
        if (basal > 0) return basal;
    }
    return orvex::rt::leadingNumber(orvex::SettingsRow::analyzerParameter(row));
}

double BolusDetector::bolusVolume(const QString& testId, const QString& row) {
    if (testId != QLatin1String("400")) return 0;
    const orvex::SettingsRow fields(400, row);
    return std::max(0.0, orvex::rt::leadingNumber(fields.field(orvex::RowField::BolusVolume)));
}

BolusDetector::Limits BolusDetector::limitsOf(double referenceRate, double bolusVolume) {
    // Half the bolus the row asks for: a bolus split between two seconds by the analyzer's
    // clock still holds the whole of it from the sample before its rise to the one it fell at,
    // while a pump's stroke or a one-second swing of its basal flow is a small part of it.
    const double single = bolusVolume > 0 ? bolusVolume * 10000 / 2 : std::numeric_limits<double>::infinity();
    return Limits{referenceRate, single};
}

int BolusDetector::BolusStartEnds(const ChannelHistory& s, int64_t n, double referenceRate) {
    const double r = referenceRate == 0 ? 0.0001 : referenceRate;
    double r0 = inst(s, n, 0);
    double r1 = inst(s, n - 1, 0);
    double r2 = inst(s, n - 2, 0);
    if (r0 == 0) r0 = 1;
    if (r1 == 0) r1 = 1;
    if (r2 == 0) r2 = 1;
    const double threshold = 100 * kEdgeFactor * r;
    if (r0 > threshold) {
        if (quotientAtLeast(r0, r1, kEdgeFactor)) return 1;
        if (quotientAtLeast(r0, r2, kEdgeFactor) && (orvex::rt::roundHalfEven(r2) == 0 || r0 > r1)) return 1;
    }
    if (n >= 1 && n - 1 <= s.highest() && s.volume(n - 1) == 0 && r0 >= threshold) return 1;
    if (r > 0.0001) return r0 < threshold ? -1 : 0;
    if (quotientAbove(r1, r0, kEdgeFactor) || quotientAbove(r2, r0, kEdgeFactor) ||
        quotientAbove(r2, r1, kEdgeFactor))
        return -1;
    return 0;
}

bool BolusDetector::singleSampleIsBolus(const State& st, const ChannelHistory& s, int64_t i,
                                        const Limits& limits) {
    if (!std::isfinite(limits.singleSampleVolume) || st.startIndex < 0) return false;
    // The flow the bolus rose from, taken off over the time from the sample before the rise to
    // the sample it fell at. The last sample's own rate is not judged, but its volume is known,
    // and it counts here as it does once it is no longer the last: the same sample is never a
    // bolus on one record and dropped on the next.
    const int64_t from = st.startIndex;
    // The basal flow is taken off each second at most as far as that second delivered: a pump
    // gives no basal flow in the seconds it stands still (its pause after the bolus, or no basal
    // rate at all), and taken off them it ate up the bolus (0.05 ml on 50 ml/h was dropped).
    const double before = inst(s, from, 0); // 1/100 ml/h
    double aboveBasal = 0;
    for (int64_t k = from + 1; k <= i; ++k) {
        const double delivered = static_cast<double>(s.volume(k) - s.volume(k - 1));
        // 1/100 ml/h over 1/256 s in 1/10000 ml: rate * ticks / (100 * 3600 * 256) * 10000.
        const double basal = before * static_cast<double>(s.time(k) - s.time(k - 1)) / 9216;
        aboveBasal += delivered - std::min(std::max(delivered, 0.0), basal);
    }
    return aboveBasal >= limits.singleSampleVolume;
}

void BolusDetector::evaluate(State& st, const ChannelHistory& s, int64_t i, int64_t n, const Limits& limits,
                             QString& text) {
    const double r = limits.referenceRate;
    if (s.time(i) - s.time(i - 1) < 256 || s.time(i) == 0) return;
    st.previousRate = st.rate;
    st.rate = inst(s, i, i - st.lastRateIndex);
    if (st.rate != 0) st.lastRateIndex = i;
    if (st.state <= 0 && st.fallIndex >= 0) {
        if (st.rate == 0 && i < n && st.state < -1) return;
        if (st.previousRate == 0 && st.rate > 0) st.rate = inst(s, i, i - st.fallIndex + 1);
        if (st.state == -1) {
            st.state = -2;
            st.endIndex = i;
        }
    }
    // The bolus before is complete where the flow after it resumes, and the sample that resumes
    // it may be the next bolus's rise: without basal flow nothing else comes between two
    // boluses, and completed after the edges were judged, a bolus inside one second that came
    // after the one before could never start.
    if (st.state == -2 && (s.volume(i) != s.volume(i - 1) || i == n)) {
        st.completedStartIndex = st.startIndex;
        ++st.completed;
        st.state = 0;
        ++st.bolusNumber;
        text += endedEntry(st, s) + QStringLiteral("##");
    }
    const int edge = BolusStartEnds(s, i, r);
    // A bolus starts above 20 ml/h of the sample's own second. The walk's rate spreads a
    // sample's flow back over the seconds without flow before it: after a pause the first second
    // of a bolus read a fraction of its rate and started nothing, while the basal flow that
    // resumed after a bolus's pause, spread back to the bolus's last second, read as a start.
    const double risingRate = inst(s, i, 0);
    // A bolus starts only above twice the reference by more than one step of the analyzer's
    // volume in that second: a bolus of exactly twice the basal rate reads on both sides of the
    // line by rounding alone (1,000.08 and 999.72 ml/h on 500), and whether such a bolus was
    // listed, and from where (the walk back to its start took in every basal second whose twice
    // reached the rise), depended on the second it started in.
    const bool clearRise =
        risingRate > 100 * kEdgeFactor * (r == 0 ? 0.0001 : r) +
                         FlowArithmetic::ulFlowRate(static_cast<double>(s.time(i) - s.time(i - 1)), 1);
    if (risingRate > 2000 && clearRise && st.state == 0 && edge > 0) {
        begin(st, s, i);
    } else if (st.riseIndex == i - 1 && st.state > 0 && edge > 0) {
        st.riseIndex = i;
    } else if (st.fromStart && st.state > 0 && edge > 0 && risingRate > 2000 && clearRise) {
        // A rise on top of the flow the channel has shown since the start: that flow was the
        // pump's basal flow, and the bolus begins here (counted once: the start was counted).
        --st.started;
        begin(st, s, i);
    } else if (st.state > 0) {
        // The last sample always reads as a fall (its own rate is not known yet): a flow from the
        // start has not fallen back by it.
        if (edge < 0 && !(st.fromStart && i == n)) {
            st.endIndex = i;
            st.fallIndex = i - 1;
            // A bolus of a single evaluated sample is noise unless it delivered a good part of
            // the row's bolus: a small bolus at a high rate (0.05 ml at 300 ml/h takes 0.6 s)
            // is all inside one second of the analyzer, and dropping it lost every such demand.
            if (st.state >= 2 || singleSampleIsBolus(st, s, i, limits)) {
                st.state = -1;
                // A flow from the start that falls back was a bolus after all (a loading dose).
                st.fromStart = false;
            } else {
                // A bolus of a single evaluated sample is dropped, and its start with it: a start
                // left counted kept the counts at "1 started, 0 completed" for good, and the
                // trigger stayed off for every later demand (a rounding step of 300.24 ml/h
                // against a threshold of 300 started one, the next of 299.88 dropped it).
                --st.started;
                st.state = 0;
                st.fromStart = false;
                int64_t j = i - 2;
                while (j > 0 && s.volume(j) == s.volume(i - 1))
                    --j;
                st.rate = inst(s, i, i - j);
            }
        } else {
            ++st.state;
        }
    }
}

void BolusDetector::begin(State& st, const ChannelHistory& s, int64_t i) {
    st.state = 1;
    st.riseIndex = i;
    // The flow before the rise is the basal flow. After a stretch without flow the rise is
    // found a sample or more after the flow began (the first flowing sample's rate spreads over
    // the whole stretch): the bolus then began at the last sample without flow, and its volume
    // and duration count from there, not from one second into it.
    const double rise = inst(s, i, 0);
    int64_t j = i - 1;
    while (j >= 1 && s.volume(j) != s.volume(j - 1) && inst(s, j, 0) * kEdgeFactor >= rise)
        --j;
    if (j < i - 1) st.riseIndex = j + 1;
    st.startIndex = j;
    st.startTicks = s.time(j);
    // A flow that has been there since the run's first sample did not rise from a lower flow
    // the run measured: it is the pump's steady flow unless it falls back. It is counted as
    // started all the same, so that a bolus demanded before the first record has its edges (and
    // its lockout) like any other.
    st.fromStart = j == 0;
    ++st.started;
}

QString BolusDetector::endedEntry(const State& st, const ChannelHistory& s) {
    // The last sample of the bolus that shows flow. The last sample of the history has no rate
    // of its own in the edge test, but its volume tells whether it flowed: a bolus under way
    // there counts its time up to it, as its volume does, or the basal rate gets a second of
    // the bolus without its volume.
    const int64_t n = s.highest();
    auto flows = [&](int64_t k) {
        return k == n ? k >= 1 && s.volume(k) != s.volume(k - 1) : inst(s, k, 0) != 0;
    };
    int64_t x = st.fallIndex;
    while (x >= 0 && !flows(x))
        --x;
    if (x < 0) x = st.fallIndex;
    // The bolus's volume and time end at the same sample: the one its rate fell at where that
    // second still flowed (the bolus's tail, 0.02 s of 1.95 ml at 1,000 ml/h), else its last
    // flowing sample. Its volume ran to the sample after the fall: a second of the basal flow or
    // of the next bolus when the pump paused only 1 s (2.13 ml for 2.1, 2.08 for 2), and a tail
    // second whose volume was the bolus's and whose time the basal flow's.
    const int64_t fall = st.fallIndex + 1;
    const bool tail = fall <= std::min(st.endIndex, n) && s.volume(fall) != s.volume(fall - 1);
    const int64_t last = tail ? fall : x;
    const double volume = static_cast<double>(s.volume(last) - s.volume(st.startIndex)) / 10000;
    // Counted from the sample its volume counts from: from the rise it read one sample short
    // (23 s for a bolus of 24 s, 10 s for a loading dose of 12 s).
    const double duration = static_cast<double>(s.time(last) - s.time(st.startIndex)) / 256;
    // Its rate over the seconds wholly inside it: from the end of its first flowing second (or of
    // the second before its last rise, where it rose over two) to the start of the last second
    // read as bolus flow.
    const int64_t from = std::max(st.riseIndex - 1, st.startIndex + 1);
    const double rate = x - 1 > from ? insideRate(s, from, x - 1)
                                     : FlowArithmetic::instFlowRate(s, x, x - st.riseIndex + 1, x < n) / 100;
    return QString::number(st.bolusNumber) + u'@' + number(volume) + u'@' + number(duration) + u'@' +
           number(rate);
}

double BolusDetector::insideRate(const ChannelHistory& s, int64_t from, int64_t to) {
    return FlowArithmetic::instFlowRate(s, to, to - from, false) / 100;
}

QString BolusDetector::underWayEntry(const State& st, const ChannelHistory& s, int64_t n) {
    // A flow the channel has shown since the start is its steady flow, not a bolus.
    if (st.state == 0 || (st.state > 0 && st.fromStart)) return QString();
    // Read as its completion would read it; one still delivering (its last sample came too soon
    // to be judged) up to the last sample.
    State ended = st;
    ++ended.bolusNumber;
    // The last sample always reads as a fall (its own rate is not known yet): a bolus that
    // "fell" there is still delivering as far as the history tells.
    if (st.state > 0 || (st.state == -1 && st.endIndex == n)) ended.endIndex = ended.fallIndex = n;
    return endedEntry(ended, s);
}

QString BolusDetector::risingTailEntry(const State& st, int64_t lastFall, const ChannelHistory& s, int64_t n,
                                       const Limits& limits) {
    if (st.state != 0 || n < 2) return QString();
    // The rate of the second that ends at sample k, the last sample's too: its volume is known,
    // only the edge test waits for the sample after it.
    const auto secondRate = [&](int64_t k) {
        return FlowArithmetic::ulFlowRate(static_cast<double>(s.time(k) - s.time(k - 1)),
                                          static_cast<double>(s.volume(k) - s.volume(k - 1)));
    };
    const double r = limits.referenceRate == 0 ? 0.0001 : limits.referenceRate;
    // Where the walk begins a bolus: above 20 ml/h and clearly above twice the reference.
    const auto rises = [&](int64_t k) {
        const double v = secondRate(k);
        return v > 2000 && v > 100 * kEdgeFactor * r + FlowArithmetic::ulFlowRate(
                                                           static_cast<double>(s.time(k) - s.time(k - 1)), 1);
    };
    int64_t m = n;
    while (m >= 1 && n - m < kRisingTailSamples && rises(m))
        --m;
    // No rise at the end, one the walk had the samples to judge, or the flow since the start.
    if (m == n || m < 1 || rises(m)) return QString();
    // It rose from a lower flow: at least twice the second before it.
    if (!quotientAtLeast(secondRate(m + 1), secondRate(m), kEdgeFactor)) return QString();
    // A flow that resumes after the pause of the bolus before, at less than twice the flow that
    // bolus rose from, is the pump's basal flow coming back. A pump without basal flow stands
    // still between any two boluses: a rise from there is the next bolus (taken for the basal
    // flow resuming, a demand-only pump stopped in a bolus's first seconds listed no bolus and
    // counted its seconds as basal flow).
    if (lastFall >= 0 && m > lastFall) {
        int64_t k = m;
        while (k > lastFall + 1 && s.volume(k) == s.volume(k - 1))
            --k;
        const double before = st.completedStartIndex >= 0 ? inst(s, st.completedStartIndex, 0) : 0;
        if (s.volume(k) == s.volume(k - 1) && !quotientAtLeast(secondRate(m + 1), before, kEdgeFactor))
            return QString();
    }
    const double volume = static_cast<double>(s.volume(n) - s.volume(m)) / 10000;
    const double duration = static_cast<double>(s.time(n) - s.time(m)) / 256;
    // Its rate as a completed bolus's: over its seconds wholly inside it, where it has any yet.
    const double rate =
        n - 1 > m + 1 ? insideRate(s, m + 1, n - 1) : FlowArithmetic::instFlowRate(s, n, n - m, false) / 100;
    return QString::number(st.bolusNumber + 1) + u'@' + number(volume) + u'@' + number(duration) + u'@' +
           number(rate);
}

QString BolusDetector::text(const ChannelHistory& s, double referenceRate, double bolusVolume) {
    const Parts p = textParts(s, referenceRate, bolusVolume);
    return p.committed % p.last % p.counts;
}

BolusDetector::Parts BolusDetector::textParts(const ChannelHistory& s, double referenceRate,
                                              double bolusVolume) {
    const int64_t n = s.highest();
    const Limits limits = limitsOf(referenceRate, bolusVolume);
    if (n < m_committedUpTo) reset();
    // Samples before the last keep their verdict for good. A sample whose arithmetic fails (a
    // corrupt record beside it) takes no part: the walk goes on past it, so one bad record
    // cannot stop every later record of the channel at the same sample.
    for (int64_t i = m_committedUpTo + 1; i < n; ++i) {
        const State before = m_committed;
        try {
            evaluate(m_committed, s, i, n, limits, m_committedText);
        } catch (...) {
            m_committed = before;
            mTrace::Trace(QStringLiteral("Bolus walk skipped sample :: ") + QString::number(i));
        }
        m_committedUpTo = i;
    }
    // The last sample is judged as the last one, on a copy; when that fails, it adds nothing.
    State last = m_committed;
    QString tail;
    if (n >= 1) {
        try {
            evaluate(last, s, n, n, limits, tail);
        } catch (...) {
            last = m_committed;
            tail.clear();
        }
    }
    m_lastBolusNumber = last.bolusNumber;
    m_startsAhead = last.started != last.completed;
    m_lastStartTicks = last.started > 0 ? last.startTicks : -1;
    QString counts = QStringLiteral("^^") % QString::number(last.started) % QStringLiteral("^^") %
                     QString::number(last.completed);
    if (n >= 1) {
        try {
            QString underWay = underWayEntry(last, s, n);
            if (underWay.isEmpty()) underWay = risingTailEntry(last, m_committed.fallIndex, s, n, limits);
            if (!underWay.isEmpty()) counts += QStringLiteral("^^") % underWay;
        } catch (...) {
            // A bolus whose figures cannot be read is left out, as a sample of that kind is.
        }
    }
    return Parts{m_committedText, tail, counts};
}

void BolusDetector::reset() {
    m_committed = State{};
    m_committedText.clear();
    m_committedUpTo = 0;
    m_lastBolusNumber = 0;
    m_startsAhead = false;
    m_lastStartTicks = -1;
}

} // namespace vti
