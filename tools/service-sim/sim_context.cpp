#include "sim_context.h"

namespace qv::sim {

SimContext::SimContext(SimConfig configuration)
    : config(std::move(configuration)),
      seed(makeSeed(config.accountEmail, config.accountPassword)),
      world(std::chrono::minutes(seed.branch.shiftStartMinutesUtc)) {}

TimePoint SimContext::now() const {
    if (config.clock) return config.clock();
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::int64_t SimContext::nowUnixSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

}  // namespace qv::sim
