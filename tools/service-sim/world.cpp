#include "world.h"

#include <algorithm>

namespace qv::sim {

nlohmann::json Device::toJson() const {
    nlohmann::json json = {
        {"uuid", uuid},
        {"device_code", deviceCode},
        {"device_name", deviceName},
        {"type", type},
        {"category", category},
        {"os", os},
        {"capture_screenshot", captureScreenshot},
        {"capture_interval", captureIntervalMinutes},
        {"created_at", formatRfc3339(createdAt)},
    };
    if (category == kCommon) {
        json["branch_uuid"] = branchUuid;
        json["company_uuid"] = companyUuid;
        json["integration_status"] = integrationStatus;
        json["employee_uuid"] = nullptr;
    } else {
        json["employee_uuid"] = employeeUuid;
    }
    return json;
}

Device* World::deviceByUuid(const std::string& uuid) {
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.uuid == uuid; });
    return found == devices.end() ? nullptr : &*found;
}

Device* World::deviceByCode(const std::string& code, const std::string& category) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const Device& d) { return d.deviceCode == code && d.category == category; });
    return found == devices.end() ? nullptr : &*found;
}

Device* World::personalDevice(const std::string& code, const std::string& employeeUuid) {
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const Device& d) {
        return d.deviceCode == code && d.category == kPersonal && d.employeeUuid == employeeUuid;
    });
    return found == devices.end() ? nullptr : &*found;
}

}  // namespace qv::sim
