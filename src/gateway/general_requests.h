// The gateway operations not tied to one feature: the API base URL the page sets, sign-in, and the page's general
// HTTP proxy.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"
#include "gateway/request_conventions.h"

namespace qv::gateway {

class GeneralRequests {
public:
    // `screenshotBaseChanged` receives the screenshot record client's new base URL whenever the API base changes.
    GeneralRequests(std::shared_ptr<ServerAddresses> servers, Timing timing,
                    std::function<void(const std::string&)> screenshotBaseChanged);

    void SetAPIBaseURL(const std::string& url);
    Result<nlohmann::json> Login(const std::string& email, const std::string& password);
    Result<nlohmann::json> CustomRequest(const std::string& method, const std::string& url, const std::string& body,
                                         const std::map<std::string, std::string>& headers);

private:
    std::shared_ptr<ServerAddresses> servers_;
    Timing timing_;
    std::function<void(const std::string&)> screenshotBaseChanged_;
};

// "content-type" → "Content-Type": each hyphen-separated word capitalised; names with other characters unchanged.
std::string canonicalHeaderName(std::string_view name);

}  // namespace qv::gateway
