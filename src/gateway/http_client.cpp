#include "gateway/http_client.h"

#include <curl/curl.h>
#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "core/settings.h"
#include "gateway/proxy_choice.h"
#include "gateway/redirect.h"
#include "platform/tcp_socket.h"

namespace qv::http {
namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ASCII only, whatever the process locale says.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isTokenChar(char c) {
    static constexpr std::string_view kSeparators = "!#$%&'*+-.^_`|~";
    return isAsciiAlnum(c) || kSeparators.find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); }

bool isHeaderValue(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == value.npos; }

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == text.npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool hasHeader(const Headers& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return equalsIgnoringCase(header.first, name); });
}

bool sendsBody(const Request& request) {
    // Like common HTTP clients, a body-carrying method without a body still announces an empty one.
    return request.body.has_value() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
}

// The header lines handed to libcurl: the caller's, and blanks that stop libcurl from adding headers of its own
// that the caller did not ask for.
std::unique_ptr<curl_slist, ListDeleter> headerList(const Request& request) {
    curl_slist* list = nullptr;
    const auto append = [&list](const std::string& line) {
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (longer != nullptr) list = longer;
    };
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way of sending a header whose value is empty.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // libcurl's SigV4 signs every line of this list, blanks included, and a signed header must be sent: a signed
    // request leaves the blanks out.
    if (!request.awsSigV4) {
        if (!hasHeader(request.headers, "Accept")) append("Accept:");
        if (!hasHeader(request.headers, "Expect")) append("Expect:");
    }
    if (sendsBody(request) && !hasHeader(request.headers, "Content-Type")) append("Content-Type:");
    return std::unique_ptr<curl_slist, ListDeleter>(list);
}

using Clock = std::chrono::steady_clock;

// Idle time before the first keep-alive probe and between probes: a peer that vanished without a word is noticed
// even while the exchange has nothing to send.
constexpr long kKeepAliveSeconds = 30;
constexpr long kKeepAliveIntervalSeconds = 15;

// Left alone, the kernel grows an upload's send buffer to megabytes: the whole of a screenshot is handed at once and
// then sits in the kernel while a slow peer takes it, and the peer's receive window opens in large jumps, so its
// progress shows in long silent stretches. Bounded, the bytes handed follow the bytes the peer took; loopback and
// LAN uploads still run at full speed.
constexpr int kUploadSendBufferBytes = 64 * 1024;

// A socket libcurl opened for the exchange, and how many of its bytes the peer had acknowledged when last asked.
struct OpenSocket {
    platform::SocketHandle handle;
    std::uint64_t acknowledged = 0;
};

struct Exchange {
    Response response;
    // The status of the head being read; only a final head (200 and above) completes the answer.
    long headStatus = 0;
    bool headComplete = false;
    bool bodyTooLarge = false;
    std::stop_token cancel;
    std::chrono::milliseconds stallLimit{kStallLimit};
    // Last time a byte came in or went out.
    Clock::time_point lastActivity = Clock::now();
    curl_off_t uploaded = 0;
    bool stalled = false;
    // The rate floor and the bytes moved as last sampled, oldest first, covering at most one window.
    std::optional<RateFloor> rateFloor;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> moved;
    bool tooSlow = false;
    // Sent bytes the peer acknowledged, over every socket of the exchange; unknown where the system cannot tell.
    std::uint64_t acknowledged = 0;
    bool acknowledgementsKnown = false;
    bool boundsSendBuffer = false;
    std::vector<OpenSocket> sockets;
};

std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& exchange = *static_cast<Exchange*>(userData);
    exchange.lastActivity = Clock::now();
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim (1xx) answer or a proxy's answer came before; keep only the last one's head.
        exchange.response.headers.clear();
        exchange.headComplete = false;
        const auto afterVersion = line.find(' ');
        const auto afterStatus = afterVersion == line.npos ? line.npos : line.find(' ', afterVersion + 1);
        exchange.headStatus = 0;
        if (afterVersion != line.npos) {
            const auto code = trim(line.substr(afterVersion + 1, afterStatus - afterVersion - 1));
            std::from_chars(code.data(), code.data() + code.size(), exchange.headStatus);
        }
        exchange.response.reason = afterStatus == line.npos ? "" : std::string(trim(line.substr(afterStatus + 1)));
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon != line.npos) {
        exchange.response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                               std::string(trim(line.substr(colon + 1))));
    } else if (trim(line).empty()) {
        // "100 Continue" and other interim heads only announce the answer.
        exchange.headComplete = exchange.headStatus >= 200;
    }
    return size * count;
}

std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& exchange = *static_cast<Exchange*>(userData);
    exchange.lastActivity = Clock::now();
    if (exchange.response.body.size() + size * count > kMaxBodyBytes) {
        exchange.bodyTooLarge = true;
        return 0;  // libcurl ends the exchange
    }
    exchange.response.body.append(data, size * count);
    return size * count;
}

int onSocketOpened(void* userData, curl_socket_t socket, curlsocktype purpose) {
    auto& exchange = *static_cast<Exchange*>(userData);
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
    exchange.sockets.push_back(OpenSocket{.handle = static_cast<platform::SocketHandle>(socket)});
    // Best effort: a refused bound only makes the peer's progress show later.
    if (exchange.boundsSendBuffer) platform::limitSendBuffer(socket, kUploadSendBufferBytes);
    return CURL_SOCKOPT_OK;
}

// libcurl hands every close of a socket it opened to this callback, so no closed (and perhaps reused) descriptor is
// asked about later.
int onSocketClosing(void* userData, curl_socket_t socket) {
    auto& exchange = *static_cast<Exchange*>(userData);
    std::erase_if(exchange.sockets,
                  [&](const OpenSocket& open) { return open.handle == static_cast<platform::SocketHandle>(socket); });
    platform::closeSocket(socket);
    return 0;
}

// Whether the peer acknowledged bytes since the last call: what it took, where bytes handed to the kernel may sit
// there for many seconds while a slow peer takes them. Where the system cannot tell, the bytes handed (which the
// bounded send buffer keeps close to what the peer took) are the measure.
bool peerTookMoreBytes(Exchange& exchange) {
    bool more = false;
    for (auto& open : exchange.sockets) {
        const auto acknowledged = platform::bytesAcknowledged(open.handle);
        if (!acknowledged) continue;
        exchange.acknowledgementsKnown = true;
        if (*acknowledged > open.acknowledged) {
            exchange.acknowledged += *acknowledged - open.acknowledged;
            open.acknowledged = *acknowledged;
            more = true;
        }
    }
    return more;
}

// Whether the bytes moved over the last whole window stayed under the floor. Samples older than the window are
// dropped, but the newest of them stays as the window's start.
bool belowRateFloor(Exchange& exchange, Clock::time_point now, std::uint64_t moved) {
    const RateFloor& floor = *exchange.rateFloor;
    auto& samples = exchange.moved;
    if (samples.empty() || now - samples.back().first >= std::chrono::milliseconds(100))
        samples.emplace_back(now, moved);
    while (samples.size() > 1 && now - samples[1].first >= floor.window) samples.pop_front();
    const auto [since, movedThen] = samples.front();
    if (now - since < floor.window) return false;
    const double seconds = std::chrono::duration<double>(now - since).count();
    return static_cast<double>(moved - movedThen) < floor.bytesPerSecond * seconds;
}

// libcurl calls this often while bytes flow and about once a second while nothing happens.
int onProgress(void* userData, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& exchange = *static_cast<Exchange*>(userData);
    if (exchange.cancel.stop_requested()) return 1;
    const auto now = Clock::now();
    const bool handedMore = uploaded != exchange.uploaded;
    exchange.uploaded = uploaded;
    if (peerTookMoreBytes(exchange) || handedMore) exchange.lastActivity = now;
    if (now - exchange.lastActivity >= exchange.stallLimit) {
        exchange.stalled = true;
        return 1;
    }
    if (!exchange.rateFloor) return 0;
    const auto sent = exchange.acknowledgementsKnown ? exchange.acknowledged : static_cast<std::uint64_t>(uploaded);
    if (!belowRateFloor(exchange, now, sent + static_cast<std::uint64_t>(downloaded))) return 0;
    exchange.tooSlow = true;
    return 1;
}

std::string defaultUserAgent() { return std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version; }

// Failures that say the peer cannot be reached now or the connection stopped carrying bytes.
bool isConnectionFailure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return true;
        default:
            return false;
    }
}

std::string secondsText(std::chrono::milliseconds duration) {
    return fmt::format("{:g} s", static_cast<double>(duration.count()) / 1000.0);
}

Error exchangeError(const Request& request, const Exchange& exchange, CURLcode code, const char* detail) {
    const auto failed = [&](const std::string& text, Error::Kind kind) {
        return Error(fmt::format("{} \"{}\": {}", request.method, request.url, text), kind);
    };
    if (exchange.stalled) {
        return failed("connection stalled: nothing received or sent for " + secondsText(exchange.stallLimit),
                      Error::Kind::connection);
    }
    if (exchange.tooSlow) {
        return failed(fmt::format("transfer too slow: under {:g} bytes/s for {}", exchange.rateFloor->bytesPerSecond,
                                  secondsText(exchange.rateFloor->window)),
                      Error::Kind::connection);
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) return failed("request cancelled", Error::Kind::other);
    return failed(*detail != '\0' ? detail : curl_easy_strerror(code),
                  isConnectionFailure(code) ? Error::Kind::connection : Error::Kind::other);
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void Request::setHeader(std::string_view name, std::string_view value) {
    std::erase_if(headers, [&](const auto& header) { return equalsIgnoringCase(header.first, name); });
    headers.emplace_back(name, value);
}

std::vector<std::string> Response::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [headerName, value] : headers) {
        if (equalsIgnoringCase(headerName, name)) values.push_back(value);
    }
    return values;
}

Status checkRequest(const Request& request) {
    if (!isToken(request.method)) return Error(fmt::format("invalid method \"{}\"", request.method));
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name)) return Error(fmt::format("invalid header field name \"{}\"", name));
        if (!isHeaderValue(value)) return Error(fmt::format("invalid header field value for \"{}\"", name));
    }
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return Error("out of memory");
    if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0); code != CURLUE_OK) {
        return Error(fmt::format("parse \"{}\": {}", request.url, curl_url_strerror(code)));
    }
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        return Error(fmt::format("parse \"{}\": no scheme", request.url));
    }
    const std::string schemeText(scheme);
    curl_free(scheme);
    if (schemeText != "http" && schemeText != "https") {
        return Error(fmt::format("unsupported protocol scheme \"{}\"", schemeText));
    }
    return {};
}

namespace {

// One request and its answer, no redirect followed; through the proxy when one is given.
Result<Response> sendOnce(const Request& request, std::optional<std::chrono::milliseconds> timeout,
                          const std::optional<std::string>& proxy) {
    // Declared before the handle: libcurl closes the connection's sockets, through onSocketClosing, when the handle
    // goes.
    Exchange exchange;
    exchange.cancel = request.cancel;
    exchange.stallLimit = request.stallLimit.value_or(stallLimitInForce());
    exchange.boundsSendBuffer = request.body.has_value();
    exchange.rateFloor = request.rateFloor;
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) return Error("cannot start an HTTP exchange");
    CURL* curl = handle.get();

    char detail[CURL_ERROR_SIZE] = {};
    const auto headers = headerList(request);
    const std::string userAgent = defaultUserAgent();

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    // A proxy's answer to CONNECT is about the tunnel, not the request: it never reaches the header callback.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBodyData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    if (timeout) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout->count()));
    // A connection attempt that gets no answer is a stall too.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(exchange.stallLimit.count()));
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, onSocketOpened);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, onSocketClosing);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &exchange);
    // libcurl still applies no_proxy (NO_PROXY) to a proxy given here.
    if (proxy) curl_easy_setopt(curl, CURLOPT_PROXY, proxy->c_str());
    // Schannel (Windows) fails a certificate whose revocation it cannot check, which networks that cannot reach the
    // revocation lists (closed networks, proxies) always see; a certificate known to be revoked still fails. Other
    // TLS libraries ignore the option.
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (request.awsSigV4) {
        curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, request.awsSigV4->provider.c_str());
        curl_easy_setopt(curl, CURLOPT_USERPWD, request.awsSigV4->userPassword.c_str());
    }

    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (sendsBody(request)) {
        static const std::string kNoBody;
        const std::string& body = request.body ? *request.body : kNoBody;
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK && !exchange.headComplete) return exchangeError(request, exchange, code, detail);
    if (!exchange.headComplete) {
        return Error(fmt::format("{} \"{}\": the connection ended without an answer", request.method, request.url),
                     Error::Kind::connection);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.response.status);
    if (exchange.bodyTooLarge) {
        exchange.response.body.clear();
        exchange.response.bodyError = Error(
            fmt::format("{} \"{}\": answer body larger than {} bytes", request.method, request.url, kMaxBodyBytes));
    } else if (code != CURLE_OK) {
        exchange.response.bodyError = exchangeError(request, exchange, code, detail);
    }
    return std::move(exchange.response);
}

}  // namespace

Result<Response> send(const Request& request) {
    if (auto valid = checkRequest(request); !valid) return valid.error();
    initialiseCurlOnce();
    std::optional<Clock::time_point> deadline;
    if (request.timeout) {
        deadline = Clock::now() + *request.timeout;
    } else if (!request.rateFloor) {
        deadline = Clock::now() + callTimeLimitInForce();
    }
    Request current = request;
    for (int redirects = 0;; ++redirects) {
        // Chosen again at each step: a redirect may lead to a peer that the settings send another way.
        const auto proxy = systemProxyChoice().proxyFor(current.url, request.cancel, deadline);
        std::optional<std::chrono::milliseconds> timeout;
        if (deadline) {
            // At least a millisecond: libcurl reads 0 as "no limit".
            timeout = std::max(std::chrono::milliseconds(1),
                               std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()));
        }
        auto response = sendOnce(current, timeout, proxy);
        if (!response || !request.followRedirects) return response;
        const auto location = redirectLocation(*response);
        if (!location) return response;
        if (redirects == kMaxRedirects) {
            return Error(
                fmt::format("{} \"{}\": stopped after {} redirects", request.method, request.url, kMaxRedirects));
        }
        auto next = redirectedRequest(current, response->status, *location);
        if (!next) return next.error();
        current = std::move(*next);
    }
}

namespace {

std::chrono::milliseconds secondsSetting(const char* name, std::chrono::milliseconds fallback) {
    const auto seconds = settings::positiveNumber(name);
    if (!seconds) return fallback;
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(*seconds * 1000)));
}

}  // namespace

std::chrono::milliseconds stallLimitInForce() { return secondsSetting("QV_STALL_SECONDS", kStallLimit); }

std::chrono::milliseconds callTimeLimitInForce() { return secondsSetting("QV_CALL_LIMIT_SECONDS", kCallTimeLimit); }

RateFloor rateFloorInForce() {
    return RateFloor{.window = secondsSetting("QV_SLOW_TRANSFER_SECONDS", kRateFloorWindow)};
}

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace qv::http
