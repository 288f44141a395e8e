// The session setters and queries: what the page learns about the signed-in user, the working day and the mode.
#include "app/app.h"
#include "core/log.h"

namespace qv {

void App::SetCompanyUUID(const std::string& companyUUID) {
    {
        std::lock_guard lock(mutex_);
        companyUUID_ = companyUUID;
    }
    log::out("✅ CompanyUUID set to: {}", companyUUID);
}

void App::SetProfileUUIDs(const std::string& companyUUID, const std::string& branchUUID,
                          const std::string& employeeUUID) {
    {
        std::lock_guard restoring(restoreMutex_);
        sessionSetSinceStart_ = true;
        // A day and tokens belong to the employee they were set for: another employee starts without them, so that
        // nothing of theirs is captured or sent under the new one.
        if (const std::string previous = this->employeeUUID(); !previous.empty() && previous != employeeUUID) {
            log::line("ℹ️ Employee changed - the previous employee's attendance context is cleared");
            clearAttendanceContext();
        }
        handProfileToServices(companyUUID, branchUUID, employeeUUID);
        if (auto saved = services_.db->SaveProfileUUIDs(companyUUID, branchUUID, employeeUUID); !saved) {
            log::out("❌ Failed to save profile UUIDs to database: {}", saved.error().message());
        }
    }
    log::out("✅ Profile UUIDs set and saved - Company: {}, Branch: {}, Employee: {}", log::shortId(companyUUID),
             log::shortId(branchUUID), log::shortId(employeeUUID));
}

void App::SetAttendanceContext(const std::string& accessToken, const std::string& deviceUUID,
                               const std::string& dayIdentifier, const std::string& refreshToken) {
    {
        std::lock_guard restoring(restoreMutex_);
        sessionSetSinceStart_ = true;
        // An empty context is no sign-out: the page also clears it whenever the day is not running (before a clock
        // in, on a break), and the person stays. Another person's profile ends the monitor's period instead.
        handAttendanceContextToServices(accessToken, deviceUUID, dayIdentifier, refreshToken);
    }
    log::out("✅ Attendance context set - Device: {}, Day: {}", log::shortId(deviceUUID), log::shortDay(dayIdentifier));
}

void App::handProfileToServices(const std::string& companyUUID, const std::string& branchUUID,
                                const std::string& employeeUUID) {
    {
        std::lock_guard lock(mutex_);
        companyUUID_ = companyUUID;
        branchUUID_ = branchUUID;
        employeeUUID_ = employeeUUID;
    }
    if (services_.monitor) services_.monitor->SetProfileUUIDs(companyUUID, branchUUID, employeeUUID);
    if (services_.sync) services_.sync->SetProfileUUIDs(companyUUID, branchUUID, employeeUUID);
}

void App::handAttendanceContextToServices(const std::string& accessToken, const std::string& deviceUUID,
                                          const std::string& dayIdentifier, const std::string& refreshToken) {
    if (services_.monitor) services_.monitor->SetDayIdentifier(dayIdentifier);
    const Status saved =
        services_.sync
            ? services_.sync->SetAndSaveAttendanceContext(accessToken, deviceUUID, dayIdentifier, refreshToken)
            : services_.db->SaveAttendanceContext(accessToken, deviceUUID, dayIdentifier, refreshToken);
    if (!saved) log::out("❌ Failed to save attendance context: {}", saved.error().message());
}

void App::clearAttendanceContext() { handAttendanceContextToServices("", "", "", ""); }

// The attendance status only matters to the activity monitor, which decides from it whether to capture.
void App::SetAttendanceStatus(const std::string& status, const std::string& dayIdentifier) {
    if (services_.monitor) services_.monitor->SetAttendanceStatus(status, dayIdentifier);
}

void App::SetCommonMode(bool enabled) {
    {
        std::lock_guard lock(mutex_);
        isCommonMode_ = enabled;
    }
    if (services_.monitor) services_.monitor->SetCommonMode(enabled);
    if (auto saved = services_.db->SaveCommonMode(enabled); !saved) {
        log::out("⚠️ Failed to save common mode state: {}", saved.error().message());
    }
    log::out("✅ [MODE] Common mode {}", enabled ? "enabled" : "disabled");
}

bool App::IsCommonMode() {
    std::lock_guard lock(mutex_);
    return isCommonMode_;
}

}  // namespace qv
