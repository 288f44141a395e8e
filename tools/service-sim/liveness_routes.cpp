// The face-liveness proxy (temporary cloud credentials, sessions, verdicts) and face recognition. Both name the
// employee the world says is in front of the camera; the credentials are fake and reach no cloud.
#include <fmt/format.h>

#include <chrono>

#include "random_ids.h"
#include "replies.h"
#include "routes.h"

namespace qv::sim {
namespace {

constexpr double kConfidence = 98.73;

std::string recognisedEmployee(SimContext& context) {
    std::scoped_lock lock(context.world.mutex);
    return context.world.recognisedEmployeeUuid;
}

void replyDetail(httplib::Response& res, int status, const std::string& message) {
    replyJson(res, status, {{"detail", {{"message", message}}}});
}

bool isJpeg(const std::string& bytes) {
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

nlohmann::json recognition(const std::string& employeeUuid) {
    return {
        {"user_id", employeeUuid}, {"confidence", kConfidence}, {"face_id", randomUuid()}, {"image_id", randomUuid()}};
}

std::optional<int> threshold(const std::string& text) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    const int value = std::stoi(text);
    return value <= 100 ? std::optional(value) : std::nullopt;
}

void createCredentials(SimContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!requireInternalToken(context, req, res) || !readJsonObject(req, res)) return;
    std::string keyId = "ASIA" + randomToken().substr(0, 16);
    for (char& c : keyId) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    replyData(res, 200,
              {{"access_key_id", keyId},
               {"secret_access_key", randomToken().substr(0, 40)},
               {"session_token", randomToken() + randomToken()},
               {"region", "us-east-1"},
               {"expiration", formatRfc3339(context.now() + std::chrono::hours(1))}});
}

void createSession(SimContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!requireInternalToken(context, req, res) || !readJsonObject(req, res)) return;
    const std::string session = randomUuid();
    {
        std::scoped_lock lock(context.world.mutex);
        context.world.livenessSessions.insert(session);
    }
    replyData(res, 200, {{"session_id", session}});
}

void livenessResult(SimContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!requireInternalToken(context, req, res)) return;
    const std::string session = req.matches[1];
    const auto minimum = threshold(req.get_param_value("threshold"));
    if (!minimum) return replyError(res, 400, "threshold must be a whole number from 0 to 100");
    if (req.matches[2] != context.seed.company.uuid) return replyError(res, 404, "company not found");
    if (req.get_param_value("branch_id") != context.seed.branch.uuid) return replyError(res, 404, "branch not found");
    {
        std::scoped_lock lock(context.world.mutex);
        if (context.world.livenessSessions.count(session) == 0) {
            return replyError(res, 404, "liveness session not found");
        }
    }
    const bool live = kConfidence >= *minimum;
    const std::string employee = recognisedEmployee(context);
    nlohmann::json verdict = {
        {"session_id", session},
        {"status", live ? "SUCCEEDED" : "FAILED"},
        {"confidence", kConfidence},
        {"data", {{"liveness", {{"status", live ? "SUCCEEDED" : "FAILED"}, {"confidence", kConfidence}}}}},
    };
    if (live && !employee.empty()) verdict["data"]["recognition"] = {{"data", recognition(employee)}};
    replyJson(res, 200,
              {{"success", true},
               {"message", live ? "Liveness verified successfully" : "Liveness check failed"},
               {"confidence", kConfidence},
               {"data", verdict}});
}

void recogniseFace(SimContext& context, const httplib::Request& req, httplib::Response& res) {
    if (!req.is_multipart_form_data()) return replyDetail(res, 400, "multipart form data expected");
    for (const char* field : {"collection_name", "branch_id", "threshold", "file"}) {
        if (!req.has_file(field)) return replyDetail(res, 422, fmt::format("field {} is required", field));
    }
    if (!isJpeg(req.get_file_value("file").content)) return replyDetail(res, 422, "file must be a JPEG image");
    const auto minimum = threshold(req.get_file_value("threshold").content);
    if (!minimum) return replyDetail(res, 422, "threshold must be a whole number from 0 to 100");
    if (req.get_file_value("collection_name").content != context.seed.company.uuid) {
        return replyDetail(res, 404, "face collection not found");
    }
    if (req.get_file_value("branch_id").content != context.seed.branch.uuid) {
        return replyDetail(res, 404, "branch not found");
    }
    const std::string employee = recognisedEmployee(context);
    if (employee.empty() || kConfidence < *minimum) {
        return replyJson(res, 200, {{"status", "failed"}, {"message", "No matching face found"}, {"data", nullptr}});
    }
    replyJson(res, 200,
              {{"status", "success"}, {"message", "Face recognized successfully"}, {"data", recognition(employee)}});
}

}  // namespace

void addLivenessRoutes(RoutesWithFaults& routes, SimContext& context) {
    routes.post(
        "/dev-aws/api/v1/liveness/temporary-credentials",
        [&context](const httplib::Request& req, httplib::Response& res) { createCredentials(context, req, res); });
    routes.post("/dev-aws/api/v1/liveness",
                [&context](const httplib::Request& req, httplib::Response& res) { createSession(context, req, res); });
    routes.get(R"(/dev-aws/api/v1/liveness/([^/]+)/([^/]+))",
               [&context](const httplib::Request& req, httplib::Response& res) { livenessResult(context, req, res); });
    routes.post("/dev-aws/api/v1/recognition",
                [&context](const httplib::Request& req, httplib::Response& res) { recogniseFace(context, req, res); });
}

}  // namespace qv::sim
