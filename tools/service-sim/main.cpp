// qv-service-sim: plays the hosted Quorvane service on loopback for demos and end-to-end tests.
#include <csignal>
#include <string>
#include <vector>

#include "command_line.h"
#include "core/log.h"
#include "service_simulator.h"

int main(int argc, char** argv) {
    using namespace qv;
    auto line = sim::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line) {
        log::errorLine("qv-service-sim: " + line.error().message());
        log::errorLine(sim::kUsage);
        return 2;
    }
    if (line->help) {
        log::line(sim::kUsage);
        return 0;
    }
    if (!line->envFile.empty()) {
        if (auto loaded = sim::loadEnvFile(line->envFile); !loaded) {
            log::errorLine("qv-service-sim: " + loaded.error().message());
            return 1;
        }
    }
    if (auto applied = sim::applySettings(line->config); !applied) {
        log::errorLine("qv-service-sim: " + applied.error().message());
        return 2;
    }

    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::ServiceSimulator simulator(line->config);
    const auto ports = simulator.start(line->ports);
    if (!ports) {
        log::errorLine("qv-service-sim: " + ports.error().message());
        return 1;
    }
    const sim::Seed& seed = simulator.seed();
    log::out("👤 [SIM] Sign-in account: {} / {}", seed.account.email, seed.account.password);
    log::out("🏢 [SIM] Branch code: {} ({}, {})", seed.branch.code, seed.branch.name, seed.company.name);
    // The one ready line scripts wait for.
    log::out("🌐 [SIM] Listening: API http://{0}:{1}, authentication http://{0}:{2}, geolocation http://{0}:{3}",
             sim::kLoopbackHost, ports->api, ports->auth, ports->geo);

    int received = 0;
    sigwait(&stopSignals, &received);
    simulator.stop();
    log::out("👋 [SIM] Stopped");
    return 0;
}
