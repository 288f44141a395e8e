// The bridge's method table: each bound name maps to a function that takes the page's JSON argument array and gives
// a JSON result or an error text. `bind` derives the argument conversion and the result encoding from a member
// function's signature, so binding a method is one line.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"

namespace qv::bridge {

// Values cross the bridge in this form; objects keep the key order they were built with (answers parsed from servers
// arrive sorted).
using Json = nlohmann::ordered_json;

// A method's answer: a JSON value, or an error whose text the page's promise is rejected with.
using Method = std::function<Result<Json>(const Json& arguments)>;

// What a call through the table came to.
struct CallOutcome {
    enum class Kind { Resolved, Rejected, UnknownMethod };
    Kind kind = Kind::Resolved;
    Json result;        // when resolved (null for a method without result)
    std::string error;  // when rejected or unknown
};

namespace detail {

Error argumentError(std::string_view detail);
Error argumentTypeError(std::size_t index, std::string_view expected, const Json& given);

// True when the whole number in `value` is in the range of Value (JSON holds it signed or unsigned 64-bit).
template <typename Value>
bool fitsIn(const Json& value) {
    if (value.is_number_unsigned()) return std::in_range<Value>(value.template get<std::uint64_t>());
    return std::in_range<Value>(value.template get<std::int64_t>());
}

// Converts one positional argument. JSON null gives the parameter's zero value, as the page's runtime has always
// allowed (an `undefined` argument travels as null).
template <typename T>
Result<T> fromJson(const Json& value, std::size_t index) {
    using Value = std::decay_t<T>;
    if (value.is_null()) return Value{};
    if constexpr (std::is_same_v<Value, std::string>) {
        if (!value.is_string()) return argumentTypeError(index, "text", value);
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<Value, bool>) {
        if (!value.is_boolean()) return argumentTypeError(index, "flag", value);
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<Value>) {
        if (!value.is_number_integer() || !fitsIn<Value>(value)) return argumentTypeError(index, "whole number", value);
        return value.template get<Value>();
    } else if constexpr (std::is_same_v<Value, std::map<std::string, std::string>>) {
        if (!value.is_object()) return argumentTypeError(index, "object of texts", value);
        Value map;
        for (const auto& [key, item] : value.items()) {
            if (!item.is_string()) return argumentTypeError(index, "object of texts", value);
            map.emplace(key, item.template get<std::string>());
        }
        return map;
    } else if constexpr (std::is_same_v<Value, Json> || std::is_same_v<Value, nlohmann::json>) {
        return Value(value);
    } else {
        static_assert(sizeof(Value) == 0, "no argument conversion for this parameter type");
    }
}

template <typename T>
Json toJson(const T& value);

template <typename T>
Json toJson(const std::vector<T>& values) {
    // An empty list reaches the page as null.
    if (values.empty()) return nullptr;
    Json array = Json::array();
    for (const auto& value : values) array.push_back(toJson(value));
    return array;
}

template <typename T>
Json toJson(const T& value) {
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        return Json(value);
    } else if constexpr (std::is_constructible_v<Json, const T&>) {
        return Json(value);
    } else {
        // Records of the system bring their own `toJson` (found by argument-dependent lookup).
        return Json(toJson(value));
    }
}

template <typename R>
struct ResultEncoder {
    template <typename Call>
    static Result<Json> encode(Call&& call) {
        return toJson(call());
    }
};

template <>
struct ResultEncoder<void> {
    template <typename Call>
    static Result<Json> encode(Call&& call) {
        call();
        return Json(nullptr);
    }
};

template <typename T>
struct ResultEncoder<Result<T>> {
    template <typename Call>
    static Result<Json> encode(Call&& call) {
        Result<T> result = call();
        if (!result) return result.error();
        if constexpr (std::is_void_v<T>) {
            return Json(nullptr);
        } else {
            return toJson(*result);
        }
    }
};

template <typename Object, typename R, typename... Params, std::size_t... Index>
Result<Json> invoke(Object& object, R (Object::*method)(Params...), const Json& arguments,
                    std::index_sequence<Index...>) {
    constexpr std::size_t expected = sizeof...(Params);
    if (!arguments.is_array()) return argumentError("arguments must be a list");
    if (arguments.size() != expected) {
        return argumentError("expected " + std::to_string(expected) + " argument" + (expected == 1 ? "" : "s") +
                             ", got " + std::to_string(arguments.size()));
    }
    std::tuple<Result<std::decay_t<Params>>...> converted{fromJson<std::decay_t<Params>>(arguments[Index], Index)...};
    const Error* failures[] = {(std::get<Index>(converted) ? nullptr : &std::get<Index>(converted).error())...,
                               nullptr};
    for (const Error* failure : failures) {
        if (failure != nullptr) return *failure;
    }
    return ResultEncoder<R>::encode([&] { return (object.*method)(std::move(*std::get<Index>(converted))...); });
}

}  // namespace detail

class MethodTable {
public:
    // Adds a method under a name; a second method under the same name replaces the first.
    void add(std::string name, Method method) { methods_[std::move(name)] = std::move(method); }

    // Binds a member function of a long-lived object: arguments are converted to its parameter types, its result
    // (value, Result<T> or nothing) is encoded for the page.
    template <typename Object, typename R, typename... Params>
    void bind(std::string name, std::shared_ptr<Object> object, R (Object::*method)(Params...)) {
        add(std::move(name), [object = std::move(object), method](const Json& arguments) {
            return detail::invoke(*object, method, arguments, std::index_sequence_for<Params...>{});
        });
    }

    // Runs one call on the calling thread. Never throws: an exception inside the call rejects it.
    CallOutcome call(std::string_view name, const Json& arguments) const;

    bool contains(std::string_view name) const { return methods_.find(name) != methods_.end(); }
    // Every bound name, sorted.
    std::vector<std::string> names() const;

private:
    std::map<std::string, Method, std::less<>> methods_;
};

}  // namespace qv::bridge
