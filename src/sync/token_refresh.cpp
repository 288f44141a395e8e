// The silent renewal of the synchroniser's access token through its refresh token.
#include <fmt/core.h>

#include "core/bounded_json.h"
#include "core/log.h"
#include "gateway/http_client.h"
#include "gateway/origins.h"
#include "sync/jwt_expiration.h"
#include "sync/sync_service.h"

namespace qv::sync {
namespace {

constexpr std::int64_t kRenewalMargin = 600;  // seconds

// The refresh answer's tokens. Keys match without regard to letter case; among keys that differ only in case,
// the last one in the document wins.
struct RefreshAnswer {
    std::string accessToken;
    std::string token;
    std::string dataAccessToken;
    std::string dataToken;
};

Status readTextMember(const nlohmann::ordered_json& object, std::string_view name, std::string& field) {
    for (const auto& [key, value] : object.items()) {
        if (!http::equalsIgnoringCase(key, name)) continue;
        if (value.is_null()) continue;
        if (!value.is_string()) return Error(fmt::format("field {} is a {}, not a text", key, value.type_name()));
        field = value.get<std::string>();
    }
    return {};
}

Result<RefreshAnswer> decodeRefreshAnswer(const std::string& body) {
    const auto parsed = json::parseBounded<nlohmann::ordered_json>(body);
    if (!parsed) return Error("invalid JSON");
    const auto& json = *parsed;
    RefreshAnswer answer;
    if (json.is_null()) return answer;
    if (!json.is_object()) return Error(fmt::format("a JSON {} is not a refresh answer", json.type_name()));
    for (auto [name, field] : {std::pair{"accessToken", &answer.accessToken}, {"token", &answer.token}}) {
        if (auto read = readTextMember(json, name, *field); !read) return read.error();
    }
    for (const auto& [key, data] : json.items()) {
        if (!http::equalsIgnoringCase(key, "data") || data.is_null()) continue;
        if (!data.is_object()) return Error(fmt::format("field {} is a {}, not an object", key, data.type_name()));
        for (auto [name, field] : {std::pair{"accessToken", &answer.dataAccessToken}, {"token", &answer.dataToken}}) {
            if (auto read = readTextMember(data, name, *field); !read) return read.error();
        }
    }
    return answer;
}

}  // namespace

void SyncService::checkAndRefreshToken(std::stop_token cancel) {
    const SyncContext current = context();
    if (current.accessToken.empty() || current.refreshToken.empty()) return;

    // A token the screenshot API refused is renewed whatever its expiry says.
    if (!tokenRefused_.exchange(false)) {
        if (auto expiry = getJWTExpiration(current.accessToken); !expiry) {
            log::out("⚠️ [SYNC] Failed to read token expiration: {}. Attempting refresh anyway.",
                     expiry.error().message());
        } else {
            const auto now =
                std::chrono::duration_cast<std::chrono::seconds>(options_.now().time_since_epoch()).count();
            // Compared on the side of now, which is far from the ends of the range: any expiry the token holds is safe.
            if (*expiry >= now + kRenewalMargin) return;
        }
    }
    log::out("🔄 [SYNC] Access token is expiring soon or invalid. Attempting silent token refresh...");

    http::Request request;
    request.method = "GET";
    request.url = http::authOrigin() + "/api/v1/auth/token";
    request.setHeader("Authorization", "Bearer " + current.refreshToken);
    request.cancel = std::move(cancel);
    if (auto valid = http::checkRequest(request); !valid) {
        log::out("❌ [SYNC] Failed to create refresh request: {}", valid.error().message());
        return;
    }
    auto response = http::send(request);
    if (!response) {
        log::out("❌ [SYNC] Refresh request failed: {}", response.error().message());
        return;
    }
    if (response->status != 200) {
        const std::string status = response->reason.empty() ? fmt::format("{}", response->status)
                                                            : fmt::format("{} {}", response->status, response->reason);
        log::out("❌ [SYNC] Refresh request returned status {}", status);
        return;
    }
    auto answer =
        response->bodyError ? Result<RefreshAnswer>(*response->bodyError) : decodeRefreshAnswer(response->body);
    if (!answer) {
        log::out("❌ [SYNC] Failed to decode refresh token response: {}", answer.error().message());
        return;
    }
    std::string renewed;
    for (const std::string* candidate :
         {&answer->accessToken, &answer->token, &answer->dataAccessToken, &answer->dataToken}) {
        if (!candidate->empty()) {
            renewed = *candidate;
            break;
        }
    }
    if (renewed.empty()) {
        log::out("❌ [SYNC] Decoded refresh response did not contain an access token");
        return;
    }

    // The renewal belongs to the context it started from. When the page set another one meanwhile (a sign-out, or
    // another employee), the renewed token is not theirs: it is dropped, and nothing is saved.
    std::lock_guard saving(saveMutex_);
    SyncContext stored;
    {
        std::lock_guard lock(contextMutex_);
        if (context_.accessToken != current.accessToken || context_.refreshToken != current.refreshToken) {
            log::line("⚠️ [SYNC] Attendance context changed during the token refresh - renewed token dropped");
            return;
        }
        context_.accessToken = renewed;
        stored = context_;
    }
    if (auto saved = db_->SaveAttendanceContext(renewed, stored.deviceUUID, stored.dayIdentifier, stored.refreshToken);
        !saved) {
        log::out("❌ [SYNC] Failed to persist refreshed token to database: {}", saved.error().message());
        return;
    }
    log::out("✅ [SYNC] Silent token refresh successful. Database context updated.");
}

}  // namespace qv::sync
