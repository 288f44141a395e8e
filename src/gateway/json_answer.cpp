#include "gateway/json_answer.h"

#include <fmt/core.h>

#include "core/bounded_json.h"

namespace qv::http {

Result<nlohmann::json> parseJson(std::string_view text) {
    return json::parseBounded<nlohmann::json>(text, json::Numbers::AsDoubles);
}

Result<nlohmann::json> parseObject(std::string_view text) {
    auto value = parseJson(text);
    if (!value) return value;
    if (!value->is_object() && !value->is_null()) {
        return Error(fmt::format("cannot unmarshal {} into an object", value->type_name()));
    }
    return value;
}

Result<nlohmann::json> parseLeadingJson(std::string_view text) {
    return json::parseLeadingBounded<nlohmann::json>(text, json::Numbers::AsDoubles);
}

std::string encodeJson(const nlohmann::json& value) { return json::encodeRepaired(value); }

}  // namespace qv::http
