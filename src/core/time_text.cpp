#include "core/time_text.h"

#include <fmt/format.h>

#include <charconv>

namespace qv {
namespace {

using namespace std::chrono;

struct Parts {
    year_month_day date;
    hh_mm_ss<nanoseconds> clock;
};

Parts split(TimePoint time) {
    const auto day = floor<days>(time);
    return {year_month_day(day), hh_mm_ss<nanoseconds>(time - day)};
}

// ".5" for 500 ms; empty for a whole second.
std::string minimalFraction(nanoseconds fraction) {
    if (fraction.count() == 0) return {};
    std::string digits = fmt::format("{:09d}", fraction.count());
    digits.erase(digits.find_last_not_of('0') + 1);
    return "." + digits;
}

std::string dateAndClock(const Parts& parts, char separator) {
    return fmt::format("{:04d}-{:02d}-{:02d}{}{:02d}:{:02d}:{:02d}{}", int(parts.date.year()),
                       unsigned(parts.date.month()), unsigned(parts.date.day()), separator, parts.clock.hours().count(),
                       parts.clock.minutes().count(), parts.clock.seconds().count(),
                       minimalFraction(parts.clock.subseconds()));
}

bool readNumber(std::string_view text, std::size_t offset, std::size_t width, int& out) {
    if (offset + width > text.size()) return false;
    const char* begin = text.data() + offset;
    const auto [end, error] = std::from_chars(begin, begin + width, out);
    return error == std::errc() && end == begin + width;
}

}  // namespace

std::string formatStoreTime(TimePoint time) { return dateAndClock(split(time), ' ') + " +0000 UTC"; }

std::string formatRfc3339(std::optional<TimePoint> time) {
    if (!time) return "0001-01-01T00:00:00Z";
    return dateAndClock(split(*time), 'T') + "Z";
}

std::optional<TimePoint> parseStoreTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        !readNumber(text, 0, 4, year) || !readNumber(text, 5, 2, month) || !readNumber(text, 8, 2, day) ||
        !readNumber(text, 11, 2, hour) || !readNumber(text, 14, 2, minute) || !readNumber(text, 17, 2, second)) {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;

    std::string_view rest = text.substr(19);
    nanoseconds fraction{0};
    if (!rest.empty() && rest.front() == '.') {
        std::size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        const std::string_view fractionDigits = rest.substr(1, digits - 1);
        if (fractionDigits.empty() || fractionDigits.size() > 9) return std::nullopt;
        long long value = 0;
        std::from_chars(fractionDigits.data(), fractionDigits.data() + fractionDigits.size(), value);
        for (std::size_t i = fractionDigits.size(); i < 9; ++i) value *= 10;
        fraction = nanoseconds(value);
        rest = rest.substr(digits);
    }
    if (!rest.empty() && rest != " +0000 UTC") return std::nullopt;
    // A nanosecond time point reaches only from 1677 to 2262; a file may hold any year.
    constexpr auto earliest = ceil<seconds>(TimePoint::min());
    constexpr auto latest = floor<seconds>(TimePoint::max()) - seconds(1);
    const sys_seconds whole = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
    if (whole < earliest || whole > latest) return std::nullopt;
    return TimePoint(whole + fraction);
}

}  // namespace qv
