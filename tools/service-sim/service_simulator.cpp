#include "service_simulator.h"

#include <fmt/format.h>

#include <regex>
#include <stdexcept>

#include "core/listen_in_background.h"
#include "core/log.h"
#include "replies.h"
#include "routes.h"
#include "text.h"

namespace qv::sim {
namespace {

constexpr std::size_t kKeptRequests = 5000;  // the oldest are dropped beyond this, so a long demo stays small
// Workers per server: requests held by an injected hang or delay must not keep the others waiting.
constexpr std::size_t kWorkers = 32;
constexpr const char* kInspectionPrefix = "/__sim/";

bool isInspection(const httplib::Request& req) { return req.path.rfind(kInspectionPrefix, 0) == 0; }

// Credentials never leave the process: a header value equal to a configured one is kept under the setting's name,
// and any other value of a header that carries such credentials only by its length. Bearer tokens are this run's own.
std::string keptHeaderValue(const SimConfig& config, const std::string& name, const std::string& value) {
    if (sameSecret(value, config.internalServiceToken)) return "<EMPLOYEE_API_TOKEN>";
    if (sameSecret(value, config.widgetApiKey)) return "<ALSO_WORKING_API_SECRET_KEY>";
    const bool credential = name == "x-internal-service-token" || (name == "authorization" && !bearerToken(value));
    return credential ? fmt::format("<another value of {} characters>", value.size()) : value;
}

nlohmann::json keptBody(const httplib::Request& req) {
    if (req.is_multipart_form_data()) {
        auto parts = nlohmann::json::array();
        for (const auto& [name, part] : req.files) {
            nlohmann::json kept = {{"name", name},
                                   {"filename", part.filename},
                                   {"content_type", part.content_type},
                                   {"size", part.content.size()}};
            if (part.filename.empty()) kept["value"] = part.content;
            parts.push_back(kept);
        }
        return {{"form", parts}};
    }
    if (req.body.empty()) return nullptr;
    auto json = nlohmann::json::parse(req.body, nullptr, false);
    if (json.is_discarded()) return req.body;
    if (json.is_object() && json.contains("password")) json["password"] = "<redacted>";
    return json;
}

}  // namespace

bool isAllowedOrigin(const std::string& origin) {
    static const std::regex loopback(R"(http://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]{1,5})?)");
    return origin == "app://localhost" || std::regex_match(origin, loopback);
}

ServiceSimulator::ServiceSimulator(SimConfig config) : context_(std::make_unique<SimContext>(std::move(config))) {
    SimContext& context = *context_;
    const TimePoint start = context.now();
    for (const auto& employee : context.seed.employees) {
        if (employee.minutesAtWorkAtStart <= 0) continue;
        const auto clockedIn = context.world.attendance.record(
            employee.uuid, "clock_in", start - std::chrono::minutes(employee.minutesAtWorkAtStart));
        if (!clockedIn) throw std::logic_error("seed attendance: " + clockedIn.error().message());
    }
    context.world.recognisedEmployeeUuid = context.seed.account.employeeUuid;

    auto& [api, auth, geo] = listeners_;
    api.role = "api";
    auth.role = "auth";
    geo.role = "geo";
    RoutesWithFaults apiRoutes(api.server, context.faults, api.role);
    addDeviceRoutes(apiRoutes, context);
    addAttendanceRoutes(apiRoutes, context);
    addDirectoryRoutes(apiRoutes, context);
    addLivenessRoutes(apiRoutes, context);
    addScreenshotRoutes(apiRoutes, context);
    RoutesWithFaults authRoutes(auth.server, context.faults, auth.role);
    addAuthRoutes(authRoutes, context);
    RoutesWithFaults geoRoutes(geo.server, context.faults, geo.role);
    addGeoRoutes(geoRoutes, context);
    for (auto& listener : listeners_) configure(listener);
}

void ServiceSimulator::configure(Listener& listener) {
    httplib::Server& server = listener.server;
    addInspectionRoutes(server, *context_);
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server.Options(".*", [](const httplib::Request& req, httplib::Response& res) {
        if (!isAllowedOrigin(req.get_header_value("Origin"))) return replyError(res, 403, "origin not allowed");
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Accept, Authorization, Content-Type, x-internal-service-token");
        res.set_header("Access-Control-Max-Age", "600");
    });
    // Refusals of the library itself (no route, unreadable request) get a JSON body too; ours already have one (or,
    // for an injected fault, a body sent piece by piece).
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
            replyError(res, res.status,
                       res.status == 404 ? fmt::format("no such endpoint: {} {}", req.method, req.path)
                                         : fmt::format("request refused with status {}", res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        replyError(res, 500, "internal error: " + what);
    });
    server.set_post_routing_handler([this, &listener](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = req.get_header_value("Origin");
        if (isAllowedOrigin(origin)) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Access-Control-Expose-Headers", "Set-Auth-Token");
            res.set_header("Vary", "Origin");
        }
        if (!isInspection(req)) recordRequest(listener.role, req, res);
    });
}

ServiceSimulator::~ServiceSimulator() { stop(); }

Result<SimPorts> ServiceSimulator::start(SimPorts ports) {
    std::array<int*, 3> wanted{&ports.api, &ports.auth, &ports.geo};
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        httplib::Server& server = listeners_[i].server;
        int& port = *wanted[i];
        const int bound =
            port == 0 ? server.bind_to_any_port(kLoopbackHost) : (server.bind_to_port(kLoopbackHost, port) ? port : -1);
        if (bound <= 0) {
            return Error(
                fmt::format("cannot listen on {}:{} for the {} server", kLoopbackHost, port, listeners_[i].role));
        }
        port = bound;
    }
    for (auto& listener : listeners_) listener.thread = listenInBackground(listener.server);
    return ports;
}

void ServiceSimulator::stop() {
    context_->faults.close();  // held requests end, so that the workers can be joined
    for (auto& listener : listeners_) {
        listener.server.stop();
        if (listener.thread.joinable()) listener.thread.join();
    }
}

void ServiceSimulator::recordRequest(const std::string& role, const httplib::Request& req,
                                     const httplib::Response& res) {
    SimContext& context = *context_;
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : req.headers) {
        const std::string key = lowerCase(name);
        if (key.rfind("remote_", 0) == 0 || key.rfind("local_", 0) == 0) continue;  // the library's own entries
        headers[key] = keptHeaderValue(context.config, key, value);
    }
    nlohmann::json query = nlohmann::json::object();
    for (const auto& [name, value] : req.params) query[name] = value;
    std::scoped_lock lock(context.world.mutex);
    auto& requests = context.world.requests;
    requests.push_back({{"seq", ++context.world.requestCount},
                        {"time", formatRfc3339(context.now())},
                        {"server", role},
                        {"method", req.method},
                        {"path", req.path},
                        {"query", query},
                        {"headers", headers},
                        {"body", keptBody(req)},
                        {"status", res.status}});
    if (requests.size() > kKeptRequests) requests.erase(requests.begin());
    if (context.config.logRequests) log::out("🛰️ [SIM] {} {} {} -> {}", role, req.method, req.path, res.status);
}

}  // namespace qv::sim
