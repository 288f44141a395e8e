#include "gateway/json_answer.h"

#include <fmt/core.h>

#include <sstream>

namespace qv::http {
namespace {

// nlohmann's texts start with "[json.exception.parse_error.101] "; the reader needs only what follows.
std::string withoutExceptionTag(const char* what) {
    const std::string_view text(what);
    const auto tagEnd = text.find("] ");
    return std::string(text.starts_with("[json.exception.") && tagEnd != text.npos ? text.substr(tagEnd + 2) : text);
}

}  // namespace

Result<nlohmann::json> parseJson(std::string_view text) {
    try {
        return nlohmann::json::parse(text, [](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
            if (event == nlohmann::json::parse_event_t::value && parsed.is_number()) parsed = parsed.get<double>();
            return true;
        });
    } catch (const nlohmann::json::exception& failure) {
        return Error(withoutExceptionTag(failure.what()));
    }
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
    nlohmann::json value;
    std::istringstream stream{std::string(text)};
    try {
        stream >> value;
    } catch (const nlohmann::json::exception& failure) {
        return Error(withoutExceptionTag(failure.what()));
    }
    return value;
}

std::string encodeJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::http
