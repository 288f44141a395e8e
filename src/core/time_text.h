// The two text forms of time the system writes: the store's "2026-03-05 08:15:02.5 +0000 UTC" and RFC 3339 with
// the minimal fraction ("2026-03-05T08:15:02.5Z").
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

std::string formatStoreTime(TimePoint time);
// Reads the store's form and the plain "YYYY-MM-DD HH:MM:SS" of CURRENT_TIMESTAMP; nothing for anything else.
std::optional<TimePoint> parseStoreTime(std::string_view text);

// RFC 3339 in UTC with as many fraction digits as needed; no time at all is "0001-01-01T00:00:00Z".
std::string formatRfc3339(std::optional<TimePoint> time);

}  // namespace qv
