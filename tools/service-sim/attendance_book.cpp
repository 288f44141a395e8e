#include "attendance_book.h"

#include <algorithm>
#include <cctype>

#include "random_ids.h"

namespace qv::sim {
namespace {

using namespace std::chrono;

constexpr auto kLateGrace = minutes(15);

seconds ongoingBreak(const AttendanceDay& day, TimePoint now) {
    if (!day.breakStartedAt) return seconds(0);
    return duration_cast<seconds>(now - *day.breakStartedAt);
}

}  // namespace

std::string actionLabel(const std::string& action) {
    std::string label = action;
    std::replace(label.begin(), label.end(), '_', ' ');
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

template <typename Book>
auto* AttendanceBook::openOrToday(Book& book, const std::string& employeeUuid, TimePoint now) {
    for (auto day = book.days_.rbegin(); day != book.days_.rend(); ++day) {
        if (day->employeeUuid != employeeUuid) continue;
        const bool open = day->status != kClockedOut;
        const bool startedToday = floor<days>(day->clockIn) == floor<days>(now);
        return open || startedToday ? &*day : nullptr;
    }
    return static_cast<decltype(&*book.days_.rbegin())>(nullptr);
}

const AttendanceDay* AttendanceBook::today(const std::string& employeeUuid, TimePoint now) const {
    return openOrToday(*this, employeeUuid, now);
}

const AttendanceDay* AttendanceBook::byIdentifier(const std::string& dayIdentifier) const {
    const auto found = std::find_if(days_.begin(), days_.end(),
                                    [&](const AttendanceDay& day) { return day.dayIdentifier == dayIdentifier; });
    return found == days_.end() ? nullptr : &*found;
}

std::vector<std::string> AttendanceBook::availableActions(const std::string& employeeUuid, TimePoint now) const {
    const AttendanceDay* day = today(employeeUuid, now);
    if (day == nullptr) return {"clock_in"};
    if (day->status == kWorking) return {"break_start", "clock_out"};
    if (day->status == kOnBreak) return {"break_end", "clock_out"};
    return {};
}

Result<AttendanceDay> AttendanceBook::record(const std::string& employeeUuid, const std::string& action,
                                             TimePoint now) {
    const auto actions = availableActions(employeeUuid, now);
    if (std::find(actions.begin(), actions.end(), action) == actions.end()) {
        return Error("action " + action + " is not available now");
    }
    if (action == "clock_in") {
        const bool late = now - floor<days>(now) > shiftStartUtc_ + kLateGrace;
        days_.push_back({randomUuid(), randomUuid(), employeeUuid, now, std::nullopt, std::nullopt, seconds(0),
                         kWorking, late ? "Late" : "On Time"});
        return days_.back();
    }
    AttendanceDay& day = *openOrToday(*this, employeeUuid, now);
    if (day.breakStartedAt && (action == "break_end" || action == "clock_out")) {
        day.breakTaken += ongoingBreak(day, now);
        day.breakStartedAt.reset();
    }
    if (action == "break_start") {
        day.breakStartedAt = now;
        day.status = kOnBreak;
    } else if (action == "break_end") {
        day.status = kWorking;
    } else {
        day.clockOut = now;
        day.status = kClockedOut;
    }
    return day;
}

std::vector<AttendanceDay> AttendanceBook::daysOf(const std::vector<std::string>& employeeUuids, TimePoint now) const {
    std::vector<AttendanceDay> found;
    for (const auto& uuid : employeeUuids) {
        if (const AttendanceDay* day = today(uuid, now)) found.push_back(*day);
    }
    return found;
}

nlohmann::json AttendanceBook::toJson(const AttendanceDay& day, TimePoint now) {
    const TimePoint end = day.clockOut.value_or(now);
    const seconds breaks = day.breakTaken + ongoingBreak(day, end);
    nlohmann::json json = {
        {"id", day.id},
        {"day_identifier", day.dayIdentifier},
        {"employee_uuid", day.employeeUuid},
        {"current_status", day.status},
        {"clock_in", formatRfc3339(day.clockIn)},
        {"clock_in_status", day.clockInStatus},
        {"clock_out", day.clockOut ? nlohmann::json(formatRfc3339(*day.clockOut)) : nlohmann::json(nullptr)},
        {"duration", std::max<std::int64_t>(0, (duration_cast<seconds>(end - day.clockIn) - breaks).count())},
        {"break", breaks.count()},
    };
    return json;
}

}  // namespace qv::sim
