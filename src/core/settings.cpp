#include "core/settings.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace qv::settings {

std::string text(const char* name, std::string_view fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::string(fallback);
    return value;
}

bool enabled(const char* name) {
    const std::string value = text(name);
    return value == "1" || value == "true";
}

std::optional<double> positiveNumber(const char* name) {
    const std::string value = text(name);
    if (value.empty()) return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || *end != '\0' || !std::isfinite(number) || number <= 0) return std::nullopt;
    return number;
}

double timeScale() { return positiveNumber("QV_TIME_SCALE").value_or(1.0); }

std::chrono::milliseconds scaled(std::chrono::milliseconds wait) {
    const double scale = timeScale();
    if (scale == 1.0) return wait;
    // A tiny scale must not push a long wait beyond what the type holds.
    const double scaled = std::round(static_cast<double>(wait.count()) / scale);
    constexpr auto longest = std::chrono::milliseconds::max().count();
    if (scaled >= static_cast<double>(longest)) return std::chrono::milliseconds::max();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(scaled));
}

}  // namespace qv::settings
