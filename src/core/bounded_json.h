// JSON that comes from outside (server answers, the page's messages) and JSON that goes back out. Parsing refuses
// nesting deeper than a fixed limit, so that no input can exhaust the stack of the code that later walks, copies or
// writes the value; writing replaces bytes that are not UTF-8 with U+FFFD instead of throwing.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qv::json {

// Far above any real answer or message.
inline constexpr int kMaxNesting = 512;

// Server answers keep every number as a double; the page's messages keep whole numbers whole.
enum class Numbers { AsParsed, AsDoubles };

// The whole text as one JSON value. Errors carry the parser's text without its exception tag.
template <typename BasicJson>
Result<BasicJson> parseBounded(std::string_view text, Numbers numbers = Numbers::AsParsed);

// The first JSON value of the text, ignoring whatever follows it.
template <typename BasicJson>
Result<BasicJson> parseLeadingBounded(std::string_view text, Numbers numbers = Numbers::AsParsed);

// Compact JSON text; invalid UTF-8 in texts and keys becomes U+FFFD.
template <typename BasicJson>
std::string encodeRepaired(const BasicJson& value);

}  // namespace qv::json
