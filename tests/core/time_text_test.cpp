#include "core/time_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono;

TimePoint at(int y, unsigned mo, unsigned d, int h, int mi, int s, long long ns = 0) {
    return TimePoint(sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) + nanoseconds(ns));
}

TEST(TimeText, WritesTheMinimalFractionInBothForms) {
    struct Case {
        TimePoint time;
        std::string store, rfc3339;
    };
    for (const auto& c : std::vector<Case>{
             {at(2026, 3, 5, 8, 15, 2, 500'000'000), "2026-03-05 08:15:02.5 +0000 UTC", "2026-03-05T08:15:02.5Z"},
             {at(2026, 3, 5, 8, 15, 2), "2026-03-05 08:15:02 +0000 UTC", "2026-03-05T08:15:02Z"},
             {at(2026, 12, 31, 23, 59, 59, 123'456'789), "2026-12-31 23:59:59.123456789 +0000 UTC",
              "2026-12-31T23:59:59.123456789Z"},
             {at(2026, 1, 1, 0, 0, 0, 10'000), "2026-01-01 00:00:00.00001 +0000 UTC", "2026-01-01T00:00:00.00001Z"},
         }) {
        EXPECT_EQ(formatStoreTime(c.time), c.store);
        EXPECT_EQ(formatRfc3339(c.time), c.rfc3339);
        EXPECT_EQ(parseStoreTime(c.store), c.time) << c.store;
    }
}

TEST(TimeText, ReadsThePlainDatabaseFormAndRejectsOthers) {
    EXPECT_EQ(parseStoreTime("2026-03-05 08:15:02"), at(2026, 3, 5, 8, 15, 2));
    for (const char* bad : {"", "2026-03-05", "2026-03-05T08:15:02Z", "2026-13-05 08:15:02", "2026-03-05 08:15:02.",
                            "2026-03-05 08:15:02 +0100 CET", "garbage text here!!",
                            // beyond the nanosecond clock's range
                            "1012-02-29 00:00:00.000 +0000 UTC", "9999-12-31 23:59:59", "1677-09-21 00:12:43"}) {
        EXPECT_FALSE(parseStoreTime(bad).has_value()) << bad;
    }
}

TEST(TimeText, NoTimeIsTheZeroTime) { EXPECT_EQ(formatRfc3339(std::nullopt), "0001-01-01T00:00:00Z"); }

}  // namespace
}  // namespace qv
