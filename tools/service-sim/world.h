// Everything the simulator learns while it runs: sessions, devices, attendance, liveness sessions, screenshot
// records and the log of received requests. One mutex guards it all; handlers hold it while they read or change it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "attendance_book.h"
#include "core/time_text.h"

namespace qv::sim {

inline constexpr const char* kPersonal = "PERSONAL";
inline constexpr const char* kCommon = "COMMON";
inline constexpr const char* kApproved = "APPROVED";
inline constexpr const char* kPending = "PENDING";
inline constexpr const char* kRejected = "REJECTED";

struct Device {
    std::string uuid, deviceCode, deviceName, type, category, os;
    std::string employeeUuid;                                // personal devices
    std::string branchUuid, companyUuid, integrationStatus;  // kiosks
    bool captureScreenshot = true;
    int captureIntervalMinutes = 5;
    TimePoint createdAt;

    nlohmann::json toJson() const;
};

struct World {
    explicit World(std::chrono::minutes shiftStartUtc) : attendance(shiftStartUtc) {}

    std::mutex mutex;

    std::map<std::string, std::string> sessions;  // sign-in token -> employee UUID
    std::vector<Device> devices;
    AttendanceBook attendance;
    std::set<std::string> livenessSessions;
    std::string recognisedEmployeeUuid;  // whom liveness and face recognition name
    std::vector<nlohmann::json> screenshots;
    std::vector<nlohmann::json> requests;  // the latest received, oldest first
    std::uint64_t requestCount = 0;

    Device* deviceByUuid(const std::string& uuid);
    Device* deviceByCode(const std::string& code, const std::string& category);
    // The employee's own registration of the PC with this code.
    Device* personalDevice(const std::string& code, const std::string& employeeUuid);
};

}  // namespace qv::sim
