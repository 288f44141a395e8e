// One HTTP exchange over libcurl: a request with method, URL, headers and optional body goes out, the whole answer
// (status, reason, every header in order, body) comes back. TLS peers are verified against the system's CA store.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace qv::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Nothing received (nor sent) for this long ends an exchange: the peer or the link died without closing the
// connection. Sent bytes count once the peer acknowledges them, where the system tells, or once the kernel takes
// them: an upload the kernel holds for a slow peer is not progress yet. The development setting QV_STALL_SECONDS
// replaces it, so that end-to-end runs need not wait.
inline constexpr std::chrono::milliseconds kStallLimit = std::chrono::seconds(120);

// The overall limit of a call that names none and sets no rate floor: no JSON answer of the service takes this long,
// and a peer that trickles bytes would otherwise hold the call open without end. The development setting
// QV_CALL_LIMIT_SECONDS replaces it.
inline constexpr std::chrono::milliseconds kCallTimeLimit = std::chrono::seconds(60);

// A transfer of any size (an upload) ends when its average rate stays under this many bytes a second for a whole
// window: a peer that trickles keeps a stall rule content but would hold the transfer for hours. The development
// setting QV_SLOW_TRANSFER_SECONDS replaces the window.
inline constexpr double kRateFloorBytesPerSecond = 1024;
inline constexpr std::chrono::milliseconds kRateFloorWindow = std::chrono::seconds(60);

struct RateFloor {
    double bytesPerSecond = kRateFloorBytesPerSecond;
    std::chrono::milliseconds window = kRateFloorWindow;
};

// No answer of the service comes near this; a larger body ends the exchange with a body error instead of filling
// memory.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

// Signs the request with AWS Signature Version 4 (libcurl's CURLOPT_AWS_SIGV4 and CURLOPT_USERPWD).
struct AwsSigV4 {
    std::string provider{};      // e.g. "aws:amz:nyc3:s3"
    std::string userPassword{};  // "<access key id>:<secret access key>"
};

struct Request {
    std::string method = "GET";
    std::string url{};
    Headers headers{};  // sent in this order
    std::optional<std::string> body{};
    // Covers the whole exchange, redirects included, from connecting to the last byte of the body. None: the call
    // limit in force (QV_CALL_LIMIT_SECONDS, else kCallTimeLimit), unless a rate floor is set.
    std::optional<std::chrono::milliseconds> timeout{};
    // Set for transfers whose size has no bound known in advance (uploads): without a time limit of its own, the
    // exchange lasts as long as it moves at least this fast, counting sent bytes the peer acknowledged.
    std::optional<RateFloor> rateFloor{};
    // No byte received or sent for this long (connecting included) ends the exchange. None: the stall limit in
    // force (QV_STALL_SECONDS, else kStallLimit).
    std::optional<std::chrono::milliseconds> stallLimit{};
    std::optional<AwsSigV4> awsSigV4{};
    // False: a redirect is the answer, not followed (a peer that must answer itself, such as the object store).
    bool followRedirects = true;
    // Aborts the exchange when stop is requested.
    std::stop_token cancel{};

    // Sets a header, replacing every earlier value of the same name (names compare without letter case).
    void setHeader(std::string_view name, std::string_view value);
};

struct Response {
    long status = 0;
    std::string reason;
    Headers headers;  // of the final answer, in the order received
    std::string body;
    // Set when the answer's head arrived but its body could not be read whole (time-out, broken connection, larger
    // than kMaxBodyBytes).
    std::optional<Error> bodyError;

    // Every value of a header (names compare without letter case), in order.
    std::vector<std::string> headerValues(std::string_view name) const;
};

// Checks that the request can be sent at all: a valid method token and an absolute http or https URL.
Status checkRequest(const Request& request);

// Sends the request and reads the whole answer, following redirects (see redirect.h) unless told not to, each step
// through the proxy that proxy_choice.h chooses for it; TCP keep-alive probes a quiet connection. Fails when no final
// answer head arrived (cannot connect, time-out, stall, TLS failure, cancelled, a refused redirect; an interim 1xx
// head or a proxy's answer to CONNECT is not an answer); an answer with any status is a success here. Failures to
// reach the peer or of a connection that stopped carrying bytes have the kind Error::Kind::connection, also as a
// body error.
Result<Response> send(const Request& request);

// QV_STALL_SECONDS (a positive number, fractions allowed) when set, else kStallLimit.
std::chrono::milliseconds stallLimitInForce();
// QV_CALL_LIMIT_SECONDS when set, else kCallTimeLimit.
std::chrono::milliseconds callTimeLimitInForce();
// The default floor with QV_SLOW_TRANSFER_SECONDS as its window when set.
RateFloor rateFloorInForce();

// One path segment or one query value: everything but letters, digits and "-._~" becomes %XX.
std::string percentEncode(std::string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace qv::http
