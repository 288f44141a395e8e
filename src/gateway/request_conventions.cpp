#include "gateway/request_conventions.h"

#include <fmt/core.h>

#include <thread>

#include "core/settings.h"

namespace qv::gateway {

std::string internalServiceToken() { return settings::text("EMPLOYEE_API_TOKEN"); }
std::string widgetApiKey() { return settings::text("ALSO_WORKING_API_SECRET_KEY"); }
std::string bearer(std::string_view token) { return fmt::format("Bearer {}", token); }

Timing Timing::real() {
    return Timing{
        .timeout = [](std::chrono::milliseconds limit) { return limit; },
        .sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(settings::scaled(wait)); },
        .now = [] { return TimePoint(std::chrono::system_clock::now()); },
    };
}

ServerAddresses::ServerAddresses(std::string apiOrigin, std::string authOrigin)
    : apiOrigin_(std::move(apiOrigin)), authOrigin_(std::move(authOrigin)) {}

std::string ServerAddresses::apiUrl(std::string_view pathAndQuery) const {
    const std::string base = apiBaseURL();
    return (base.empty() ? apiOrigin_ : base) + std::string(pathAndQuery);
}

std::string ServerAddresses::builtInApiUrl(std::string_view pathAndQuery) const {
    return apiOrigin_ + std::string(pathAndQuery);
}

std::string ServerAddresses::authUrl(std::string_view pathAndQuery) const {
    return authOrigin_ + std::string(pathAndQuery);
}

void ServerAddresses::setApiBaseURL(std::string url) {
    std::lock_guard lock(mutex_);
    apiBaseURL_ = std::move(url);
}

std::string ServerAddresses::apiBaseURL() const {
    std::lock_guard lock(mutex_);
    return apiBaseURL_;
}

Error FailureTexts::wrapped(std::string_view context, const Error& failure) const {
    if (keepCause) return wrap(context, failure);
    return Error(fmt::format("{}: {}", context, failure.message()));
}

Result<http::Response> exchange(const http::Request& request, const FailureTexts& texts) {
    if (auto valid = http::checkRequest(request); !valid) return texts.wrapped(texts.build, valid.error());
    auto response = http::send(request);
    if (!response) return texts.wrapped(texts.send, response.error());
    if (response->bodyError) return texts.wrapped(texts.read, *response->bodyError);
    return response;
}

}  // namespace qv::gateway
