#include "app/method_table.h"

#include <fmt/core.h>

#include <exception>

namespace qv::bridge {
namespace detail {

Error argumentError(std::string_view detail) { return Error("error parsing arguments: " + std::string(detail)); }

Error argumentTypeError(std::size_t index, std::string_view expected, const Json& given) {
    return argumentError("argument " + std::to_string(index + 1) + ": expected " + std::string(expected) + ", got " +
                         given.type_name());
}

}  // namespace detail

CallOutcome MethodTable::call(std::string_view name, const Json& arguments) const {
    const auto found = methods_.find(name);
    if (found == methods_.end()) {
        return {CallOutcome::Kind::UnknownMethod, nullptr, "unknown method: " + std::string(name)};
    }
    // Whatever goes wrong inside one call (a conversion, the method, encoding its result) is that call's failure.
    const auto rejected = [&](std::string_view what) {
        return CallOutcome{CallOutcome::Kind::Rejected, nullptr, fmt::format("{} failed: {}", name, what)};
    };
    try {
        auto result = found->second(arguments);
        if (!result) return {CallOutcome::Kind::Rejected, nullptr, result.error().message()};
        return {CallOutcome::Kind::Resolved, std::move(*result), {}};
    } catch (const std::exception& failure) {
        return rejected(failure.what());
    } catch (...) {
        return rejected("unknown exception");
    }
}

std::vector<std::string> MethodTable::names() const {
    std::vector<std::string> names;
    names.reserve(methods_.size());
    for (const auto& [name, method] : methods_) names.push_back(name);
    return names;
}

}  // namespace qv::bridge
