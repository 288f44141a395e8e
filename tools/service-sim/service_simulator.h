// The hosted service played on loopback, one listener per server as the service has them: the API server, the
// authentication server, and IP geolocation with reverse geocoding. Each also serves the inspection paths under
// /__sim/ (one world behind them all). Each runs on a thread of its own until stopped.
#pragma once

#include <httplib.h>

#include <array>
#include <memory>
#include <string>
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

    // Listens on 127.0.0.1 and serves in the background; the ports it listens on.
    Result<SimPorts> start(SimPorts ports);
    void stop();

    const Seed& seed() const { return context_->seed; }

private:
    struct Listener {
        std::string role;  // "api", "auth" or "geo", as fault rules name it
        httplib::Server server;
        std::thread thread;
    };

    void configure(Listener& listener);
    void recordRequest(const std::string& role, const httplib::Request& req, const httplib::Response& res);

    std::unique_ptr<SimContext> context_;
    std::array<Listener, 3> listeners_;  // API, authentication, geolocation
};

// Origins whose pages may call the simulator from a browser: the application's own page and loopback pages.
bool isAllowedOrigin(const std::string& origin);

}  // namespace qv::sim
