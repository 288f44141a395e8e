// What crosses between the page and the core as text, for both transports of the bridge (the web view and the
// loopback server): reading a call message from the page, and writing answers and events back to it. Input is
// size- and nesting-limited; output is always valid UTF-8 and never throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/method_table.h"
#include "core/error.h"

namespace qv::bridge {

// Far above any real call (the largest carry a request body of a few kilobytes).
inline constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;

struct CallMessage {
    std::string method;
    Json arguments;  // as sent; the method table checks that they are a list
};

// One message of the page: a JSON object of at most kMaxMessageBytes.
Result<Json> parseMessage(std::string_view text);

// The call a message asks for: "method" must be a text; "args" missing or null means no arguments.
Result<CallMessage> readCall(const Json& message);

// JSON text for the page; bytes that are not UTF-8 become U+FFFD.
std::string encodeForPage(const Json& value);

// {"result": ...} or {"error": "text"}. A result that cannot be written becomes an error answer.
std::string encodeAnswer(const CallOutcome& outcome);

}  // namespace qv::bridge
