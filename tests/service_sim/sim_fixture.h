// Runs the service simulator in-process on free loopback ports with a clock the test moves, and talks to it over
// real HTTP, each path to the server that serves it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "service_simulator.h"

namespace qv::sim::test {

using nlohmann::json;

inline constexpr const char* kInternalToken = "internal-service-token-for-tests";
inline constexpr const char* kWidgetKey = "0b6f1f7e-9a51-4c1d-8e2a-3d4c5b6a7f80";
inline constexpr const char* kPassword = "correct horse";

struct Answer {
    int status = 0;
    json body;
    httplib::Headers headers;
};

class SimulatorTest : public ::testing::Test {
protected:
    explicit SimulatorTest(bool approveKiosks = true, DeviceCheckForm form = DeviceCheckForm::List)
        : simulator_(configuration(approveKiosks, form)) {
        const auto ports = simulator_.start({});
        if (!ports) throw std::runtime_error(ports.error().message());
        ports_ = *ports;
        api_ = std::make_unique<httplib::Client>(kLoopbackHost, ports_.api);
        auth_ = std::make_unique<httplib::Client>(kLoopbackHost, ports_.auth);
        geo_ = std::make_unique<httplib::Client>(kLoopbackHost, ports_.geo);
    }

    const Seed& seed() const { return simulator_.seed(); }
    void advance(std::chrono::seconds by) { nanos_ += std::chrono::nanoseconds(by).count(); }

    Answer send(const std::string& method, const std::string& path, const httplib::Headers& headers = {},
                const std::string& body = "") {
        httplib::Request request;
        request.method = method;
        request.path = path;
        request.headers = headers;
        request.body = body;
        if (!body.empty() && !request.has_header("Content-Type"))
            request.set_header("Content-Type", "application/json");
        return answerOf(clientFor(path).send(request));
    }
    Answer get(const std::string& path, const httplib::Headers& headers = {}) { return send("GET", path, headers); }
    Answer post(const std::string& path, const json& body, const httplib::Headers& headers = {}) {
        return send("POST", path, headers, body.dump());
    }

    static httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }
    static httplib::Headers internal() { return {{"x-internal-service-token", kInternalToken}}; }
    static httplib::Headers widget() { return {{"Authorization", kWidgetKey}}; }

    // Signs in with the seeded account; the sign-in token (which is also the refresh token).
    std::string signInToken() {
        const auto answer =
            post("/api/v1/auth/sign-in/email", {{"email", seed().account.email}, {"password", kPassword}});
        return answer.body.at("token").get<std::string>();
    }
    std::string accessToken(const std::string& signIn) {
        return get("/api/v1/auth/token", bearer(signIn)).body.at("token").get<std::string>();
    }
    std::string accessToken() { return accessToken(signInToken()); }

    // Registers a personal PC for the signed-in employee; its device UUID.
    std::string registerPc(const std::string& token, const std::string& code = "00-1A-2B-3C-4D-5E") {
        const auto answer = post("/at-dev/api/v5/device",
                                 {{"device_name", "DESK-01 X500"},
                                  {"device_code", code},
                                  {"type", "PC"},
                                  {"category", "PERSONAL"},
                                  {"os", "Windows"}},
                                 bearer(token));
        return answer.body.at("data").at("uuid").get<std::string>();
    }

    std::string analyticsPath() const {
        return "/at-dev/api/v5/widget/employee/analytics?branch_uuid=" + seed().branch.uuid;
    }

    json requests() { return get("/__sim/requests").body; }

    static Answer answerOf(const httplib::Result& result) {
        if (!result) throw std::runtime_error("no answer from the simulator");
        return {result->status, json::parse(result->body, nullptr, false), result->headers};
    }
    // The client of the server that serves `path`: the authentication server, geolocation, else the API server.
    httplib::Client& clientFor(const std::string& path) {
        if (path.rfind("/api/v1/auth/", 0) == 0) return *auth_;
        if (path.rfind("/json", 0) == 0 || path.rfind("/reverse", 0) == 0) return *geo_;
        return *api_;
    }
    const SimPorts& ports() const { return ports_; }

private:
    SimConfig configuration(bool approveKiosks, DeviceCheckForm form) {
        SimConfig config;
        config.internalServiceToken = kInternalToken;
        config.widgetApiKey = kWidgetKey;
        config.accountPassword = kPassword;
        config.approveKiosks = approveKiosks;
        config.deviceCheckForm = form;
        config.logRequests = false;
        config.clock = [this] { return TimePoint(std::chrono::nanoseconds(nanos_.load())); };
        return config;
    }

    // 2026-03-05 08:00:00 UTC, the seeded branch's shift start.
    std::atomic<std::int64_t> nanos_{
        std::chrono::nanoseconds(std::chrono::sys_days(std::chrono::year(2026) / 3 / 5).time_since_epoch() +
                                 std::chrono::hours(8))
            .count()};
    ServiceSimulator simulator_;
    SimPorts ports_;
    std::unique_ptr<httplib::Client> api_, auth_, geo_;
};

}  // namespace qv::sim::test
