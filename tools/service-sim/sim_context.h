// What every route handler shares: the run's configuration, the seed, the token signer, the world and the injected
// faults.
#pragma once

#include <cstdint>

#include "fault_book.h"
#include "seed.h"
#include "sim_config.h"
#include "token_signer.h"
#include "world.h"

namespace qv::sim {

struct SimContext {
    explicit SimContext(SimConfig configuration);

    TimePoint now() const;
    std::int64_t nowUnixSeconds() const;

    SimConfig config;
    Seed seed;
    TokenSigner signer;
    World world;
    FaultBook faults;
};

}  // namespace qv::sim
