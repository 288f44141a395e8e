#include "gateway/proxy_choice.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/interruptible_wait.h"
#include "core/log.h"

namespace qv::http {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

std::optional<platform::ProxyTarget> targetOf(std::string_view url) {
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = urlPart(parsed.get(), CURLUPART_SCHEME);
    auto host = urlPart(parsed.get(), CURLUPART_HOST);
    const auto port = urlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    for (char& c : *host) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return platform::ProxyTarget{
        .url = std::string(url), .scheme = *scheme, .host = *host, .port = std::atoi(port->c_str())};
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A proxy as printed: without the user name and password it may carry.
std::string withoutCredentials(std::string_view proxy) {
    const auto hostStart = proxy.find("://") == proxy.npos ? 0 : proxy.find("://") + 3;
    const auto at = proxy.find('@', hostStart);
    if (at == proxy.npos || proxy.find('/', hostStart) < at) return std::string(proxy);
    return std::string(proxy.substr(0, hostStart)) + std::string(proxy.substr(at + 1));
}

// One line when a peer's requests start going through a proxy or change their way, and when the settings fail.
void reportChoice(const std::string& peer, const std::optional<std::string>& previous,
                  const Result<std::string>& found) {
    if (!found) {
        log::out("⚠️ [PROXY] Cannot read the proxy settings for {}, connecting directly: {}", peer,
                 found.error().message());
    } else if (previous ? *previous != *found : !found->empty()) {
        if (found->empty()) {
            log::out("ℹ️ [PROXY] Requests to {} connect directly", peer);
        } else {
            log::out("ℹ️ [PROXY] Requests to {} go through {}", peer, withoutCredentials(*found));
        }
    }
}

}  // namespace

bool environmentNamesProxy(std::string_view scheme) {
    // libcurl reads http_proxy in lower case only: HTTP_PROXY can be set by a web server for programs it starts.
    if (scheme == "https" && (isSet("https_proxy") || isSet("HTTPS_PROXY"))) return true;
    if (scheme == "http" && isSet("http_proxy")) return true;
    return isSet("all_proxy") || isSet("ALL_PROXY");
}

struct ProxyChoice::Pending {
    std::string peer;  // "scheme://host:port", for console lines
    Clock::time_point started = Clock::now();
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::string proxy;  // "" for direct
    Clock::time_point finished;
    bool slownessReported = false;
};

ProxyChoice::ProxyChoice(Lookup lookup, std::chrono::milliseconds lookupLimit, std::chrono::milliseconds lifetime)
    : lookup_(std::move(lookup)), lookupLimit_(lookupLimit), lifetime_(lifetime) {}

std::shared_ptr<ProxyChoice::Pending> ProxyChoice::lookupFor(const platform::ProxyTarget& target) {
    const bool ipv6 = target.host.find(':') != std::string::npos;
    const std::string peer =
        target.scheme + "://" + (ipv6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port);
    std::lock_guard lock(mutex_);
    auto& current = choices_[peer];
    std::optional<std::string> previous;
    if (current) {
        std::lock_guard currentLock(current->mutex);
        // A lookup still running is never started twice: a PAC script that never comes holds one thread, not one
        // per request.
        if (!current->done || Clock::now() - current->finished < lifetime_) return current;
        previous = current->proxy;
    }
    current = std::make_shared<Pending>();
    current->peer = peer;
    // On a thread of its own, so that a request can stop waiting for it; it holds only what it shares.
    auto finish = [pending = current, previous](Result<std::string> found) {
        reportChoice(pending->peer, previous, found);
        {
            std::lock_guard doneLock(pending->mutex);
            pending->done = true;
            pending->proxy = found ? std::move(*found) : std::string();
            pending->finished = Clock::now();
        }
        pending->answered.notify_all();
    };
    try {
        std::thread([lookup = lookup_, target, finish] { finish(lookup(target)); }).detach();
    } catch (const std::system_error& error) {
        finish(Error(std::string("cannot start the lookup: ") + error.what()));
    }
    return current;
}

std::optional<std::string> ProxyChoice::proxyFor(std::string_view url, const std::stop_token& cancel,
                                                 std::optional<Clock::time_point> deadline) {
    const auto target = targetOf(url);
    if (!target || environmentNamesProxy(target->scheme)) return std::nullopt;
    const auto pending = lookupFor(*target);
    std::unique_lock lock(pending->mutex);
    const auto waitEnd = std::min(pending->started + lookupLimit_, deadline.value_or(Clock::time_point::max()));
    interruptibleWait(pending->answered, lock, cancel, waitEnd, [&] { return pending->done; });
    if (!pending->done) {
        if (!pending->slownessReported && !cancel.stop_requested() && Clock::now() >= pending->started + lookupLimit_) {
            pending->slownessReported = true;
            log::out(
                "⚠️ [PROXY] No answer from the proxy settings for {} within {:g} s, connecting directly meanwhile",
                pending->peer, std::chrono::duration<double>(lookupLimit_).count());
        }
        return std::nullopt;
    }
    if (pending->proxy.empty()) return std::nullopt;
    return pending->proxy;
}

void ProxyChoice::clear() {
    std::lock_guard lock(mutex_);
    choices_.clear();
}

ProxyChoice& systemProxyChoice() {
    // Never destroyed: requests of other threads may still ask it while the process ends.
    static auto* choice = new ProxyChoice(platform::systemProxyFor);
    return *choice;
}

}  // namespace qv::http
