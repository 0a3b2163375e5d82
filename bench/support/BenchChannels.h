#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class CChannelRun;
class CQuelo4VTI;

namespace orvex::bench {

// The instrument access object the benchmarks fill: made once and kept to the end of the
// program (it holds the link's record on the session bus).
std::shared_ptr<CQuelo4VTI> accessObject();

// Channel runs 1..count of the access object, made afresh (channel 0, the run's own, first), each
// numbered as its channel and named name(n).
std::vector<std::shared_ptr<CChannelRun>> freshChannelRuns(int count,
                                                           const std::function<QString(int)>& name);

} // namespace orvex::bench
