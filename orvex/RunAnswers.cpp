/*
 * Plans the successive runs of a test that is given fewer channels than it has rows. runsOf()
 * tracks the numbers used and the count still to run, and has remainingChoice() fill each further
 * run.
 */
#include "orvex/RunAnswers.h"

#include <algorithm>

namespace orvex::app {

std::vector<RunAnswers::Choice> RunAnswers::remainingChoice(const std::vector<Choice>& given,
                                                            const std::set<int>& used, int rows, int remaining) {
    std::vector<Choice> onAnalyzers = given;
    std::stable_sort(onAnalyzers.begin(), onAnalyzers.end(),
                     [](const Choice& a, const Choice& b) { return a.testChannel < b.testChannel; });
    std::vector<Choice> next;
    auto channel = onAnalyzers.begin();
    // With 5 rows and test channels 1 and 3 given, the second run takes 2 and 4, and the third
    // takes 5 on the analyzer channel first given as 1.
    for (int number = 1; number <= rows && channel != onAnalyzers.end() &&
                         static_cast<int>(next.size()) < remaining;
         ++number) {
        if (used.count(number)) continue;
        next.push_back({channel->comPort, channel->key, number});
        ++channel;
    }
    return next;
}

std::vector<std::vector<RunAnswers::Choice>> RunAnswers::runsOf(const std::vector<Choice>& given, int rows,
                                                                bool allowsFewer) {
    std::vector<std::vector<Choice>> runs{given};
    std::set<int> used;
    for (const Choice& c : given)
        used.insert(c.testChannel);
    // The instrument library counts the rows left over from the channels each run took.
    int remaining = allowsFewer ? rows - static_cast<int>(given.size()) : 0;
    while (remaining > 0) {
        const std::vector<Choice> next = remainingChoice(given, used, rows, remaining);
        // An empty choice leaves no channel to reuse: remaining would not shrink and the loop
        // would not end.
        if (next.empty()) break;
        for (const Choice& c : next)
            used.insert(c.testChannel);
        remaining -= static_cast<int>(next.size());
        runs.push_back(next);
    }
    return runs;
}

} // namespace orvex::app
