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
    // Covers the whole exchange, redirects included, from connecting to the last byte of the body. None: the
    // exchange lasts as long as bytes keep flowing (the stall rule below).
    std::optional<std::chrono::milliseconds> timeout{};
    // No byte received or sent for this long (connecting included) ends the exchange. None: the stall limit in
    // force (QV_STALL_SECONDS, else kStallLimit).
    std::optional<std::chrono::milliseconds> stallLimit{};
    std::optional<AwsSigV4> awsSigV4{};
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

// Sends the request and reads the whole answer, following redirects (see redirect.h); TCP keep-alive probes a quiet
// connection. Fails when no answer head arrived (cannot connect, time-out, stall, TLS failure, cancelled, a refused
// redirect); an answer with any status is a success here. Failures to reach the peer or of a connection that stopped
// carrying bytes have the kind Error::Kind::connection, also as a body error.
Result<Response> send(const Request& request);

// QV_STALL_SECONDS (a positive number, fractions allowed) when set, else kStallLimit.
std::chrono::milliseconds stallLimitInForce();

// One path segment or one query value: everything but letters, digits and "-._~" becomes %XX.
std::string percentEncode(std::string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace qv::http
