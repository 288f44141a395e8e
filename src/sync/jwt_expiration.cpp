#include "sync/jwt_expiration.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/base64.h"

namespace qv::sync {
namespace {

std::vector<std::string_view> splitAtDots(std::string_view token) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = token.find('.', start);
        parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// The URL-safe alphabet with padding: "-" and "_" in place of "+" and "/".
Result<std::string> decodeUrlSafe(std::string text) {
    if (text.find_first_of("+/") != std::string::npos) return Error("illegal base64 data");
    std::replace(text.begin(), text.end(), '-', '+');
    std::replace(text.begin(), text.end(), '_', '/');
    return base64::decode(text, base64::Alphabet::Standard);
}

}  // namespace

Result<std::int64_t> getJWTExpiration(std::string_view token) {
    const auto parts = splitAtDots(token);
    if (parts.size() != 3) return Error("invalid token format");

    std::string segment(parts[1]);
    if (segment.size() % 4 != 0) segment.append(4 - segment.size() % 4, '=');
    auto bytes = decodeUrlSafe(segment);
    if (!bytes) {
        bytes = base64::decode(segment, base64::Alphabet::Standard);
        if (!bytes) return wrap("failed to decode segment", bytes.error());
    }

    const auto claims = nlohmann::json::parse(*bytes, nullptr, false);
    if (claims.is_discarded()) return wrap("failed to unmarshal claims", Error("invalid JSON"));
    if (!claims.is_object()) return wrap("failed to unmarshal claims", Error("claims are not a JSON object"));
    const auto exp = claims.find("exp");
    if (exp == claims.end()) return Error("exp claim not found");
    if (!exp->is_number()) return Error("exp claim is not a number");
    // Seconds beyond the 64-bit range name no moment; they are refused rather than wrapped.
    const Error outOfRange("exp claim is out of range");
    if (exp->is_number_unsigned()) {
        const auto seconds = exp->get<std::uint64_t>();
        if (!std::in_range<std::int64_t>(seconds)) return outOfRange;
        return static_cast<std::int64_t>(seconds);
    }
    if (exp->is_number_integer()) return exp->get<std::int64_t>();
    const double seconds = std::trunc(exp->get<double>());
    if (!(seconds >= -0x1p63 && seconds < 0x1p63)) return outOfRange;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace qv::sync
