// Which proxy a request goes through: the one the *_proxy variables name when set (libcurl reads them itself),
// else the one the user's system settings give (src/platform/system_proxy.h), looked up once per scheme, host and
// port and kept for a few minutes so that a changed setting is followed soon without asking the system every call.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/system_proxy.h"

namespace qv::http {

// The longest a request waits for a lookup of the system's settings (a PAC script that downloads slowly or never).
// Past it the request goes direct; the lookup goes on and its answer serves the requests after it.
inline constexpr std::chrono::milliseconds kProxyLookupLimit = std::chrono::seconds(10);
// How long a looked-up choice is used before the system is asked again.
inline constexpr std::chrono::milliseconds kProxyChoiceLifetime = std::chrono::minutes(5);

// Whether a *_proxy variable that libcurl reads names a proxy for URLs of this scheme: https_proxy or HTTPS_PROXY
// for https, http_proxy for http, all_proxy or ALL_PROXY for both.
bool environmentNamesProxy(std::string_view scheme);

class ProxyChoice {
public:
    using Lookup = std::function<Result<std::string>(const platform::ProxyTarget&)>;
    using Clock = std::chrono::steady_clock;

    explicit ProxyChoice(Lookup lookup, std::chrono::milliseconds lookupLimit = kProxyLookupLimit,
                         std::chrono::milliseconds lifetime = kProxyChoiceLifetime);

    // The proxy libcurl is to use for the URL (CURLOPT_PROXY); none leaves libcurl to the environment, which then
    // either names the proxy itself or none (direct). Waits for a lookup at most until the lookup limit or the
    // deadline, whichever comes first, and not once `cancel` is requested.
    std::optional<std::string> proxyFor(std::string_view url, const std::stop_token& cancel,
                                        std::optional<Clock::time_point> deadline = std::nullopt);

    // Forgets every choice: the next request of each peer asks the system again.
    void clear();

private:
    struct Pending;
    std::shared_ptr<Pending> lookupFor(const platform::ProxyTarget& target);

    Lookup lookup_;
    std::chrono::milliseconds lookupLimit_;
    std::chrono::milliseconds lifetime_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Pending>> choices_;  // by "scheme://host:port"
};

// The process's choice, following the system's settings.
ProxyChoice& systemProxyChoice();

}  // namespace qv::http
