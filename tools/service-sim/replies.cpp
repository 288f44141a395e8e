#include "replies.h"

#include <sodium.h>

#include "text.h"

namespace qv::sim {

void replyJson(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void replyData(httplib::Response& res, int status, const nlohmann::json& data, const std::string& message) {
    replyJson(res, status, {{"success", true}, {"message", message}, {"data", data}});
}

void replyError(httplib::Response& res, int status, const std::string& message) {
    replyJson(res, status, {{"success", false}, {"message", message}});
}

bool hasJsonContentType(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    return equalIgnoringCase(type.substr(0, type.find(';')), "application/json");
}

std::optional<nlohmann::json> readJsonObject(const httplib::Request& req, httplib::Response& res) {
    if (!hasJsonContentType(req)) {
        replyError(res, 415, "Content-Type must be application/json");
        return std::nullopt;
    }
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object()) {
        replyError(res, 400, "request body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

std::string textField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool requireTexts(const nlohmann::json& object, std::initializer_list<const char*> keys, httplib::Response& res) {
    for (const char* key : keys) {
        if (textField(object, key).empty()) {
            replyError(res, 400, std::string(key) + " is required");
            return false;
        }
    }
    return true;
}

bool requireOneOf(const nlohmann::json& object, const char* key, std::initializer_list<const char*> allowed,
                  httplib::Response& res) {
    const std::string value = textField(object, key);
    std::string names;
    for (const char* name : allowed) {
        if (value == name) return true;
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    replyError(res, 400, std::string(key) + " must be one of " + names);
    return false;
}

std::optional<std::string> bearerToken(const std::string& authorization) {
    constexpr std::size_t kSchemeLength = 7;  // "Bearer "
    if (authorization.size() < kSchemeLength || !equalIgnoringCase(authorization.substr(0, kSchemeLength), "bearer ")) {
        return std::nullopt;
    }
    return authorization.substr(kSchemeLength);
}

std::optional<std::string> bearerToken(const httplib::Request& req) {
    return bearerToken(req.get_header_value("Authorization"));
}

std::optional<std::string> requireAccessToken(SimContext& context, const httplib::Request& req,
                                              httplib::Response& res) {
    const auto token = bearerToken(req);
    if (!token || token->empty()) {
        replyError(res, 401, "missing bearer token");
        return std::nullopt;
    }
    auto claims = context.signer.verify(*token, context.nowUnixSeconds());
    if (!claims) {
        replyError(res, 401, "invalid access token: " + claims.error().message());
        return std::nullopt;
    }
    const std::string employee = textField(*claims, "sub");
    if (context.seed.employee(employee) == nullptr) {
        replyError(res, 401, "invalid access token: unknown subject");
        return std::nullopt;
    }
    return employee;
}

bool sameSecret(const std::string& given, const std::string& expected) {
    return !expected.empty() && given.size() == expected.size() &&
           sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

bool requireInternalToken(const SimContext& context, const httplib::Request& req, httplib::Response& res) {
    if (sameSecret(req.get_header_value("x-internal-service-token"), context.config.internalServiceToken)) return true;
    replyError(res, 401,
               req.has_header("x-internal-service-token") ? "invalid internal service token"
                                                          : "missing internal service token");
    return false;
}

bool requireWidgetKey(const SimContext& context, const httplib::Request& req, httplib::Response& res) {
    if (sameSecret(req.get_header_value("Authorization"), context.config.widgetApiKey)) return true;
    replyError(res, 401, req.has_header("Authorization") ? "invalid widget API key" : "missing widget API key");
    return false;
}

}  // namespace qv::sim
