// Attendance days of the branch's employees and the actions that move them on: clock in, breaks, clock out.
// Not thread-safe: the simulator's world lock guards it.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/time_text.h"

namespace qv::sim {

inline constexpr const char* kWorking = "Working";
inline constexpr const char* kOnBreak = "On Break";
inline constexpr const char* kClockedOut = "Clocked Out";

struct AttendanceDay {
    std::string id, dayIdentifier, employeeUuid;
    TimePoint clockIn;
    std::optional<TimePoint> clockOut, breakStartedAt;
    std::chrono::seconds breakTaken{0};  // finished breaks only
    std::string status, clockInStatus;
};

class AttendanceBook {
public:
    // `shiftStartUtc`: when the working day starts; a clock-in more than 15 minutes later is "Late".
    explicit AttendanceBook(std::chrono::minutes shiftStartUtc) : shiftStartUtc_(shiftStartUtc) {}

    // The employee's day that is still open, or else the one that began on today's UTC date.
    const AttendanceDay* today(const std::string& employeeUuid, TimePoint now) const;
    // Any day, past or present, by its identifier.
    const AttendanceDay* byIdentifier(const std::string& dayIdentifier) const;
    std::vector<std::string> availableActions(const std::string& employeeUuid, TimePoint now) const;

    // Applies one action, or says why it is not available now.
    Result<AttendanceDay> record(const std::string& employeeUuid, const std::string& action, TimePoint now);

    // Every employee's day as `today` sees it.
    std::vector<AttendanceDay> daysOf(const std::vector<std::string>& employeeUuids, TimePoint now) const;

    // The attendance object of the analytics and attendance answers.
    static nlohmann::json toJson(const AttendanceDay& day, TimePoint now);

private:
    template <typename Book>
    static auto* openOrToday(Book& book, const std::string& employeeUuid, TimePoint now);

    std::chrono::minutes shiftStartUtc_;
    std::vector<AttendanceDay> days_;
};

// "clock_in" -> "Clock in"
std::string actionLabel(const std::string& action);

}  // namespace qv::sim
