/*
 * Prepares numbered, named channel runs for the benchmarks on one shared access object, so a later
 * call works on the same object's channels again.
 */
#include "bench/support/BenchChannels.h"

#include "vti/CChannelRun.h"
#include "vti/CQuelo4VTI.h"

namespace orvex::bench {

std::shared_ptr<CQuelo4VTI> accessObject() {
    // Allocated with new and not deleted, so its destructor does not run during static destruction
    // at exit.
    static auto* vti = new std::shared_ptr<CQuelo4VTI>(std::make_shared<CQuelo4VTI>());
    return *vti;
}

std::vector<std::shared_ptr<CChannelRun>> freshChannelRuns(int count,
                                                           const std::function<QString(int)>& name) {
    const auto vti = accessObject();
    vti->InitializeTheChannel(0);
    std::vector<std::shared_ptr<CChannelRun>> runs;
    for (int n = 1; n <= count; ++n) {
        vti->InitializeTheChannel(n);
        auto run = vti->ChannelData(n);
        run->setOrgChnNumber(n);
        run->setName(name(n));
        runs.push_back(run);
    }
    return runs;
}

} // namespace orvex::bench
