// Server answers as generic JSON values: every number is held as a double, objects keep their keys sorted, nesting
// is limited (core/bounded_json.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/error.h"

namespace qv::http {

// The whole text as one JSON value.
Result<nlohmann::json> parseJson(std::string_view text);

// The whole text as one JSON object; JSON null is accepted and comes back as null.
Result<nlohmann::json> parseObject(std::string_view text);

// The first JSON value of the text, ignoring whatever follows it.
Result<nlohmann::json> parseLeadingJson(std::string_view text);

// JSON text of a value the way the servers expect it: compact, keys sorted, invalid UTF-8 replaced.
std::string encodeJson(const nlohmann::json& value);

}  // namespace qv::http
