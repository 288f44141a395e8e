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

// Builds the value as the library's own DOM reader does, in one linear pass (the library's callback parser looks
// through the parent container at every closing bracket, which is quadratic in its size), refusing a container
// deeper than the limit as it opens.
template <typename BasicJson>
class BoundedReader {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<BasicJson>;
    using Integer = typename BasicJson::number_integer_t;
    using Unsigned = typename BasicJson::number_unsigned_t;
    using Float = typename BasicJson::number_float_t;
    using String = typename BasicJson::string_t;
    using Binary = typename BasicJson::binary_t;

    BoundedReader(BasicJson& value, Numbers numbers) : dom_(value), numbers_(numbers) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Integer value) {
        return numbers_ == Numbers::AsDoubles ? dom_.number_float(static_cast<Float>(value), {})
                                              : dom_.number_integer(value);
    }
    bool number_unsigned(Unsigned value) {
        return numbers_ == Numbers::AsDoubles ? dom_.number_float(static_cast<Float>(value), {})
                                              : dom_.number_unsigned(value);
    }
    bool number_float(Float value, const String& text) { return dom_.number_float(value, text); }
    bool string(String& value) { return dom_.string(value); }
    bool binary(Binary& value) { return dom_.binary(value); }
    bool start_object(std::size_t size) {
        enter();
        return dom_.start_object(size);
    }
    bool key(String& name) { return dom_.key(name); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t size) {
        enter();
        return dom_.start_array(size);
    }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& failure) {
        return dom_.parse_error(position, token, failure);
    }

private:
    // Counts the containers around the one that opens.
    void enter() {
        if (depth_ >= kMaxNesting) throw TooDeep{};
        ++depth_;
    }

    Dom dom_;
    Numbers numbers_;
    int depth_ = 0;
};

template <typename BasicJson>
Result<BasicJson> parse(std::string_view text, Numbers numbers, bool whole) {
    BasicJson value;
    BoundedReader<BasicJson> reader(value, numbers);
    try {
        // Not whole: the first value, whatever follows it.
        (void)BasicJson::sax_parse(text.data(), text.data() + text.size(), &reader, BasicJson::input_format_t::json,
                                   whole);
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
