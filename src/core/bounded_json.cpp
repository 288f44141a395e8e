#include "core/bounded_json.h"

#include <fmt/core.h>

namespace qv::json {
namespace {

struct TooDeep {};

// nlohmann's texts start with "[json.exception.parse_error.101] "; the reader needs only what follows.
std::string withoutExceptionTag(const char* what) {
    const std::string_view text(what);
    const auto tagEnd = text.find("] ");
    return std::string(text.starts_with("[json.exception.") && tagEnd != text.npos ? text.substr(tagEnd + 2) : text);
}

template <typename BasicJson>
Result<BasicJson> parse(std::string_view text, Numbers numbers, bool whole) {
    // The callback sees every container as it opens, with the number of containers around it.
    const auto limit = [numbers](int depth, typename BasicJson::parse_event_t event, BasicJson& parsed) {
        using Event = typename BasicJson::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) && depth >= kMaxNesting) throw TooDeep{};
        if (numbers == Numbers::AsDoubles && event == Event::value && parsed.is_number()) {
            parsed = parsed.template get<double>();
        }
        return true;
    };
    BasicJson value;
    try {
        // The library's own parser, because its public entry points cannot stop after the first value with a
        // callback in place.
        auto input = nlohmann::detail::input_adapter(text.data(), text.data() + text.size());
        nlohmann::detail::parser<BasicJson, decltype(input)>(std::move(input), limit).parse(whole, value);
    } catch (const TooDeep&) {
        return Error(fmt::format("JSON nested deeper than {} levels", kMaxNesting));
    } catch (const nlohmann::json::exception& failure) {
        return Error(withoutExceptionTag(failure.what()));
    }
    return value;
}

}  // namespace

template <typename BasicJson>
Result<BasicJson> parseBounded(std::string_view text, Numbers numbers) {
    return parse<BasicJson>(text, numbers, true);
}

template <typename BasicJson>
Result<BasicJson> parseLeadingBounded(std::string_view text, Numbers numbers) {
    return parse<BasicJson>(text, numbers, false);
}

template <typename BasicJson>
std::string encodeRepaired(const BasicJson& value) {
    return value.dump(-1, ' ', false, BasicJson::error_handler_t::replace);
}

template Result<nlohmann::json> parseBounded(std::string_view, Numbers);
template Result<nlohmann::ordered_json> parseBounded(std::string_view, Numbers);
template Result<nlohmann::json> parseLeadingBounded(std::string_view, Numbers);
template Result<nlohmann::ordered_json> parseLeadingBounded(std::string_view, Numbers);
template std::string encodeRepaired(const nlohmann::json&);
template std::string encodeRepaired(const nlohmann::ordered_json&);

}  // namespace qv::json
