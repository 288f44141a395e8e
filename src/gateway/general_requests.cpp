#include "gateway/general_requests.h"

#include <fmt/core.h>

#include <algorithm>

#include "core/log.h"
#include "gateway/json_answer.h"

namespace qv::gateway {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSignInPath = "/api/v1/auth/sign-in/email";

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
    return lower;
}

// The page reads each answer header under its canonical and its lower-case name, with the first value.
nlohmann::json answerHeaders(const http::Headers& headers) {
    nlohmann::json byName = nlohmann::json::object();
    for (const auto& [name, value] : headers) {
        const std::string canonical = canonicalHeaderName(name);
        if (byName.contains(canonical)) continue;
        byName[canonical] = value;
        byName[lowerCase(canonical)] = value;
    }
    return byName;
}

}  // namespace

std::string canonicalHeaderName(std::string_view name) {
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain) return std::string(name);
    std::string canonical(name);
    bool startOfWord = true;
    for (char& c : canonical) {
        c = startOfWord ? asciiUpper(c) : asciiLower(c);
        startOfWord = c == '-';
    }
    return canonical;
}

GeneralRequests::GeneralRequests(std::shared_ptr<ServerAddresses> servers, Timing timing,
                                 std::function<void(const std::string&)> screenshotBaseChanged)
    : servers_(std::move(servers)),
      timing_(std::move(timing)),
      screenshotBaseChanged_(std::move(screenshotBaseChanged)) {}

void GeneralRequests::SetAPIBaseURL(const std::string& url) {
    std::string base = url;
    if (base.ends_with('/')) base.pop_back();
    servers_->setApiBaseURL(base);
    log::out("✅ API Base URL set to: {}", base);
    // fmt rather than operator+: GCC 12 warns falsely (-Wrestrict) on string + string in the release build.
    if (screenshotBaseChanged_) screenshotBaseChanged_(fmt::format("{}{}", base, kApiPath));
}

Result<nlohmann::json> GeneralRequests::Login(const std::string& email, const std::string& password) {
    http::Request request{.method = "POST",
                          .url = servers_->authUrl(kSignInPath),
                          .body = http::encodeJson({{"email", email}, {"password", password}}),
                          .timeout = timing_.timeout(15s)};
    request.setHeader(kContentType, kJsonType);
    auto response = exchange(request, wrappingTexts("failed to authenticate"));
    if (!response) return response.error();
    if (response->status != 200) {
        return Error(fmt::format("authentication failed with status {}: {}", response->status, response->body));
    }
    auto answer = http::parseObject(response->body);
    if (!answer) return wrap("error parsing response", answer.error());
    return answer;
}

Result<nlohmann::json> GeneralRequests::CustomRequest(const std::string& method, const std::string& url,
                                                      const std::string& body,
                                                      const std::map<std::string, std::string>& headers) {
    http::Request request{.method = method, .url = url, .timeout = timing_.timeout(20s)};
    if (!body.empty()) request.body = body;
    for (const auto& [name, value] : headers) request.setHeader(name, value);
    const FailureTexts texts{"failed to create request", "request failed", "failed to read response body", true};
    auto response = exchange(request, texts);
    if (!response) return response.error();

    nlohmann::json answer = {
        {"status", response->status},
        {"headers", answerHeaders(response->headers)},
        {"ok", response->status >= 200 && response->status <= 299},
    };
    auto decoded = http::parseJson(response->body);
    if (decoded && (decoded->is_object() || decoded->is_null() || decoded->is_array())) {
        answer["data"] = std::move(*decoded);
    } else {
        answer["text"] = response->body;
    }
    return answer;
}

}  // namespace qv::gateway
