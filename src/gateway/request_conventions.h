// What every call to the service's servers shares: where the API server is (the base the page sets, else the
// built-in origin), the header kinds, the time-outs after the development time scale, and the two families of
// failure texts.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/time_text.h"
#include "gateway/http_client.h"

namespace qv::gateway {

inline constexpr std::string_view kApiPath = "/at-dev/api/v5";
inline constexpr const char* kContentType = "Content-Type";
inline constexpr const char* kJsonType = "application/json";
inline constexpr const char* kAuthorization = "Authorization";
inline constexpr const char* kUserAgent = "User-Agent";
inline constexpr const char* kInternalServiceTokenHeader = "x-internal-service-token";

// The internal service token (EMPLOYEE_API_TOKEN) and the widget API key (ALSO_WORKING_API_SECRET_KEY), read at the
// time of each call.
std::string internalServiceToken();
std::string widgetApiKey();
std::string bearer(std::string_view token);

// The waits of the gateway, replaceable so that tests never wait real seconds.
struct Timing {
    // A member's request time-out (10 s, 20 s...) as actually applied.
    std::function<std::chrono::milliseconds(std::chrono::milliseconds)> timeout;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<TimePoint()> now;

    // Real waits under the development time scale (QV_TIME_SCALE), the system clock, and the time limits as they
    // are: a shorter limit would only make a slow but healthy exchange fail.
    static Timing real();
};

// The servers' addresses and the API base URL the page may set; shared by every gateway call.
class ServerAddresses {
public:
    ServerAddresses(std::string apiOrigin, std::string authOrigin);

    // The base (the set API base URL when not empty, else the built-in API origin) followed by the path.
    std::string apiUrl(std::string_view pathAndQuery) const;
    std::string builtInApiUrl(std::string_view pathAndQuery) const;
    std::string authUrl(std::string_view pathAndQuery) const;

    void setApiBaseURL(std::string url);
    std::string apiBaseURL() const;

private:
    const std::string apiOrigin_;
    const std::string authOrigin_;
    mutable std::mutex mutex_;
    std::string apiBaseURL_;
};

// The texts a call wraps its failures in, step by step. The %w style keeps the failure attached as the cause; the
// %v style only embeds its text.
struct FailureTexts {
    std::string_view build;
    std::string_view send;
    std::string_view read;
    bool keepCause = true;

    Error wrapped(std::string_view context, const Error& failure) const;
    Error parseFailure(const Error& failure) const { return wrapped("error parsing response", failure); }
};

// "failed to create request" / the member's own send text / "error reading response body", kept as cause.
constexpr FailureTexts wrappingTexts(std::string_view sendText) {
    return FailureTexts{"failed to create request", sendText, "error reading response body", true};
}
// The %v family of device registration and the liveness proxy.
inline constexpr FailureTexts kEmbeddingTexts{"error creating HTTP request", "error sending HTTP request",
                                              "error reading response body", false};

// Checks, sends and reads one request; every failure comes back in the call's texts.
Result<http::Response> exchange(const http::Request& request, const FailureTexts& texts);

}  // namespace qv::gateway
