#include "routes_with_faults.h"

#include <memory>

namespace qv::sim {
namespace {

// Announces the whole body, sends half of it (none for an empty one) and then drops the connection.
void closeMidBody(httplib::Response& res, int status, std::string body, const std::string& contentType) {
    res.status = status;
    if (body.empty()) body = R"({"success":true,"message":"OK","data":{}})";
    const auto shared = std::make_shared<std::string>(std::move(body));
    res.set_content_provider(shared->size(), contentType.c_str(),
                             [shared](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 const std::size_t half = shared->size() / 2;
                                 if (offset < half) sink.write(shared->data() + offset, half - offset);
                                 return false;
                             });
}

// Sends the endpoint's answer with its head at once and its body one byte every `pause`, until the rules are cleared
// (then the rest at once).
void trickleBody(FaultBook& faults, httplib::Response& res, std::chrono::milliseconds pause) {
    const auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string contentType = res.get_header_value("Content-Type");
    res.set_content_provider(body->size(), contentType.c_str(),
                             [&faults, body, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 const bool released = !faults.hold(pause);
                                 const std::size_t count = released ? body->size() - offset : 1;
                                 sink.write(body->data() + offset, count);
                                 return true;
                             });
}

// Runs the endpoint and then keeps its answer back as the rule says.
void answerLate(FaultBook& faults, const FaultRule& rule, const httplib::Server::Handler& handler,
                const httplib::Request& req, httplib::Response& res) {
    handler(req, res);
    if (rule.kind == FaultKind::TrickleAnswer) return trickleBody(faults, res, rule.delay);
    // Nothing of the answer goes out while held; once released, the connection just ends.
    faults.hold(std::nullopt);
    res.body.clear();
    closeMidBody(res, 503, {}, "application/json");
}

// Answers the injected fault instead of the endpoint; false when the endpoint is to answer (after a delay).
bool answerFault(FaultBook& faults, const FaultRule& rule, httplib::Response& res) {
    switch (rule.kind) {
        case FaultKind::Delay:
            faults.hold(rule.delay);
            return false;
        case FaultKind::Hang:
            // Once released there is nobody left to answer properly: the connection just ends.
            faults.hold(std::nullopt);
            closeMidBody(res, 503, {}, "application/json");
            return true;
        case FaultKind::Status:
            res.status = rule.status;
            res.set_content(rule.body, rule.contentType.c_str());
            return true;
        case FaultKind::Close:
            closeMidBody(res, rule.status, rule.body, rule.contentType);
            return true;
        case FaultKind::Redirect:
            res.status = rule.status;
            res.set_header("Location", rule.location);
            return true;
        case FaultKind::HoldAnswer:
        case FaultKind::TrickleAnswer:
            return false;
    }
    return false;
}

}  // namespace

httplib::Server::Handler RoutesWithFaults::withFaults(httplib::Server::Handler handler) {
    // The handler outlives this registrar: it keeps the book (owned by the simulator) and a copy of the role.
    return [&faults = faults_, role = role_, handler = std::move(handler)](const httplib::Request& req,
                                                                           httplib::Response& res) {
        const auto rule = faults.take(role, req.method, req.path);
        if (rule && (rule->kind == FaultKind::HoldAnswer || rule->kind == FaultKind::TrickleAnswer)) {
            return answerLate(faults, *rule, handler, req, res);
        }
        if (rule && answerFault(faults, *rule, res)) return;
        handler(req, res);
    };
}

void RoutesWithFaults::get(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Get(pattern, withFaults(std::move(handler)));
}

void RoutesWithFaults::post(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Post(pattern, withFaults(std::move(handler)));
}

}  // namespace qv::sim
