// Answers and credential checks shared by the route handlers. Every answer is JSON; every refusal names its reason.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "sim_context.h"

namespace qv::sim {

void replyJson(httplib::Response& res, int status, const nlohmann::json& body);
// {"success": true, "message": ..., "data": ...}
void replyData(httplib::Response& res, int status, const nlohmann::json& data, const std::string& message = "OK");
// {"success": false, "message": ...}
void replyError(httplib::Response& res, int status, const std::string& message);

// Whether the request says its body is JSON (Content-Type application/json, parameters allowed).
bool hasJsonContentType(const httplib::Request& req);
// The body as a JSON object, or nothing after answering 415 (not declared as JSON) or 400.
std::optional<nlohmann::json> readJsonObject(const httplib::Request& req, httplib::Response& res);

// A text member of an object; empty when it is missing or not a text.
std::string textField(const nlohmann::json& object, const char* key);
// The named text members must be non-empty; else answers 400 naming the first one missing and returns false.
bool requireTexts(const nlohmann::json& object, std::initializer_list<const char*> keys, httplib::Response& res);

// The named text member must be one of `allowed`; else answers 400 naming the values and returns false.
bool requireOneOf(const nlohmann::json& object, const char* key, std::initializer_list<const char*> allowed,
                  httplib::Response& res);

// The token after "Bearer " in an Authorization value, if there is one.
std::optional<std::string> bearerToken(const std::string& authorization);
std::optional<std::string> bearerToken(const httplib::Request& req);

// The employee UUID of a valid access token in "Authorization: Bearer"; else answers 401.
std::optional<std::string> requireAccessToken(SimContext& context, const httplib::Request& req, httplib::Response& res);
// x-internal-service-token must carry the configured internal service token; else answers 401.
bool requireInternalToken(const SimContext& context, const httplib::Request& req, httplib::Response& res);
// Authorization must be exactly the configured widget API key; else answers 401.
bool requireWidgetKey(const SimContext& context, const httplib::Request& req, httplib::Response& res);

// Equal texts, compared in constant time.
bool sameSecret(const std::string& given, const std::string& expected);

}  // namespace qv::sim
