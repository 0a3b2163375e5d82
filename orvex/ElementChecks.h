#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace orvex {
class ITestElement;
} // namespace orvex

namespace orvex::app {

// What an element's configuration and limits let a run do, read before the run starts: its
// channel rows, the rows that cannot be run or would not end, the limits every measurement
// would fail. The document answers with these for its elements.
class ElementChecks {
public:
    // The settings rows of an element's configuration, one per test channel, when its
    // configuration has rows (none otherwise).
    static std::optional<QStringList> channelRows(const std::shared_ptr<ITestElement>& element);
    // The rows of the element that cannot be run: "channel N: <field> ..." each, from the
    // configuration's own judgement.
    static QStringList rowProblems(const std::shared_ptr<ITestElement>& element);
    // The limits of the element that every measurement would fail: "the limit ... of the standard
    // ... has High -25 below Low 25 (...)", one line each, for a limit whose high side comes out
    // below its low side (for a positive preset, as every preset of the tests is).
    static QStringList limitProblems(const std::shared_ptr<ITestElement>& element);
    // Why the row of the test channel (1 for the first row) would never end by itself, or would
    // end at once, naming the fields; empty when it ends, or when the element has no such row
    // or no rule for its rows. `bolusDemands`: the clock seconds after the start at which the
    // channel is given a bolus demand.
    static QString endlessRow(const std::shared_ptr<ITestElement>& element, int testChannel,
                              const std::vector<int>& bolusDemands);
    // Whether the element's configuration lets a run take fewer channels than it has rows.
    static bool allowsFewerChannels(const std::shared_ptr<ITestElement>& element);
};

} // namespace orvex::app
