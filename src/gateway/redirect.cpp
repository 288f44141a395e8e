#include "gateway/redirect.h"

#include <curl/curl.h>
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <memory>

namespace qv::http {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Headers that carry a credential of the original host. "x-internal-service-token" is the service's own key header.
constexpr std::array<std::string_view, 5> kCredentialHeaders = {"Authorization", "Proxy-Authorization", "Cookie",
                                                                "Cookie2", "x-internal-service-token"};
// What describes a body that is no longer sent.
constexpr std::array<std::string_view, 4> kBodyHeaders = {"Content-Type", "Content-Length", "Content-Encoding",
                                                          "Content-Language"};

std::string part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return "";
    std::string value(text);
    curl_free(text);
    return value;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Host name and port, the port filled in from the scheme when the URL names none.
std::string hostAndPort(CURLU* url) {
    return lowerCase(part(url, CURLUPART_HOST)) + ":" + part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

void removeHeaders(Request& request, const auto& names) {
    std::erase_if(request.headers, [&](const auto& header) {
        return std::any_of(names.begin(), names.end(),
                           [&](auto name) { return equalsIgnoringCase(header.first, name); });
    });
}

}  // namespace

std::optional<std::string> redirectLocation(const Response& response) {
    static constexpr std::array<long, 5> kRedirects = {301, 302, 303, 307, 308};
    if (std::find(kRedirects.begin(), kRedirects.end(), response.status) == kRedirects.end()) return std::nullopt;
    const auto locations = response.headerValues("Location");
    if (locations.empty() || locations.front().empty()) return std::nullopt;
    return locations.front();
}

Result<Request> redirectedRequest(const Request& request, long status, std::string_view location) {
    const auto refused = [&](std::string_view why) {
        return Error(
            fmt::format("{} \"{}\": redirect to \"{}\" refused: {}", request.method, request.url, location, why));
    };
    UrlHandle from(curl_url());
    UrlHandle to(curl_url());
    if (!from || !to) return Error("out of memory");
    if (curl_url_set(from.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK ||
        curl_url_set(to.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
        return refused("the original URL cannot be read");
    }
    // Set on a handle that holds the original URL, a relative location is resolved against it.
    const std::string target(location);
    if (const CURLUcode code = curl_url_set(to.get(), CURLUPART_URL, target.c_str(), CURLU_URLENCODE);
        code != CURLUE_OK) {
        return refused(curl_url_strerror(code));
    }
    const std::string scheme = lowerCase(part(to.get(), CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https")
        return refused(fmt::format("unsupported protocol scheme \"{}\"", scheme));
    if (lowerCase(part(from.get(), CURLUPART_SCHEME)) == "https" && scheme == "http") {
        return refused("it leaves https for http");
    }

    Request next = request;
    next.url = part(to.get(), CURLUPART_URL);
    if (status != 307 && status != 308) {
        if (request.method != "HEAD") next.method = "GET";
        next.body.reset();
        removeHeaders(next, kBodyHeaders);
    }
    if (hostAndPort(from.get()) != hostAndPort(to.get())) {
        removeHeaders(next, kCredentialHeaders);
        next.awsSigV4.reset();
    }
    return next;
}

}  // namespace qv::http
