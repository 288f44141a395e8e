// The hosted service played on one loopback port: authentication server, API server, IP geolocation and reverse
// geocoding, plus the inspection paths under /__sim/. Runs on a thread of its own until stopped.
#pragma once

#include <httplib.h>

#include <memory>
#include <thread>

#include "core/error.h"
#include "sim_config.h"
#include "sim_context.h"

namespace qv::sim {

inline constexpr const char* kLoopbackHost = "127.0.0.1";

class ServiceSimulator {
public:
    explicit ServiceSimulator(SimConfig config);
    ~ServiceSimulator();
    ServiceSimulator(const ServiceSimulator&) = delete;
    ServiceSimulator& operator=(const ServiceSimulator&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port) and serves in the background; the port it listens on.
    Result<int> start(int port);
    void stop();

    const Seed& seed() const { return context_->seed; }

private:
    void recordRequest(const httplib::Request& req, const httplib::Response& res);

    std::unique_ptr<SimContext> context_;
    httplib::Server server_;
    std::thread thread_;
};

// Origins whose pages may call the simulator from a browser: the application's own page and loopback pages.
bool isAllowedOrigin(const std::string& origin);

}  // namespace qv::sim
