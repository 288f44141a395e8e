// The device registry: an employee's own PCs (found by device code, registered with the employee's token) and
// kiosks of a branch (registered without credentials and waiting for approval unless the run approves them).
#include "random_ids.h"
#include "replies.h"
#include "routes.h"

namespace qv::sim {
namespace {

Device newDevice(const SimContext& context, const nlohmann::json& body, const char* category) {
    Device device;
    device.uuid = randomUuid();
    device.deviceCode = textField(body, "device_code");
    device.deviceName = textField(body, "device_name");
    device.type = textField(body, "type");
    device.category = category;
    device.os = textField(body, "os");
    device.captureIntervalMinutes = context.config.captureIntervalMinutes;
    device.createdAt = context.now();
    return device;
}

// The enumerated fields of a registration: a PC, of the given category, with an OS the service knows (personal
// devices send the OS's own name, kiosks its upper-case label).
bool checkEnumeratedFields(const nlohmann::json& body, const char* category, httplib::Response& res) {
    const bool kiosk = std::string(category) == kCommon;
    return requireOneOf(body, "type", {"PC"}, res) && requireOneOf(body, "category", {category}, res) &&
           (kiosk ? requireOneOf(body, "os", {"WINDOWS", "MAC", "LINUX"}, res)
                  : requireOneOf(body, "os", {"Windows", "Mac", "Linux"}, res));
}

// The registry's answer to a check: the device record alone (null when unknown), or a list of the records found.
nlohmann::json checkAnswer(const Device* device, DeviceCheckForm form) {
    if (form == DeviceCheckForm::Object) return device != nullptr ? device->toJson() : nlohmann::json(nullptr);
    auto found = nlohmann::json::array();
    if (device != nullptr) found.push_back(device->toJson());
    return found;
}

}  // namespace

void addDeviceRoutes(RoutesWithFaults& routes, SimContext& context) {
    routes.get("/at-dev/api/v5/device", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto employee = requireAccessToken(context, req, res);
        if (!employee) return;
        const std::string code = req.get_param_value("device_code");
        if (code.empty()) return replyError(res, 400, "device_code is required");
        std::scoped_lock lock(context.world.mutex);
        const Device* device = context.world.personalDevice(code, *employee);
        replyData(res, 200, checkAnswer(device, context.config.deviceCheckForm));
    });

    routes.post("/at-dev/api/v5/device", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto employee = requireAccessToken(context, req, res);
        if (!employee) return;
        const auto body = readJsonObject(req, res);
        if (!body || !requireTexts(*body, {"device_code", "device_name"}, res) ||
            !checkEnumeratedFields(*body, kPersonal, res)) {
            return;
        }
        std::scoped_lock lock(context.world.mutex);
        // A PC shared by several employees is each one's own device.
        if (const Device* known = context.world.personalDevice(textField(*body, "device_code"), *employee)) {
            return replyData(res, 200, known->toJson(), "Device already registered");
        }
        Device device = newDevice(context, *body, kPersonal);
        device.employeeUuid = *employee;
        context.world.devices.push_back(device);
        replyData(res, 201, device.toJson(), "Device added successfully");
    });

    routes.post(
        "/at-dev/api/v5/device/common/register", [&context](const httplib::Request& req, httplib::Response& res) {
            const auto body = readJsonObject(req, res);
            if (!body || !requireTexts(*body, {"device_code", "device_name", "branch_uuid", "company_uuid"}, res) ||
                !checkEnumeratedFields(*body, kCommon, res)) {
                return;
            }
            if (textField(*body, "branch_uuid") != context.seed.branch.uuid)
                return replyError(res, 404, "branch not found");
            if (textField(*body, "company_uuid") != context.seed.company.uuid) {
                return replyError(res, 422, "branch does not belong to this company");
            }
            std::scoped_lock lock(context.world.mutex);
            if (const Device* known = context.world.deviceByCode(textField(*body, "device_code"), kCommon)) {
                return replyData(res, 200, known->toJson(), "Kiosk registration status: " + known->integrationStatus);
            }
            Device device = newDevice(context, *body, kCommon);
            device.branchUuid = context.seed.branch.uuid;
            device.companyUuid = context.seed.company.uuid;
            device.integrationStatus = context.config.approveKiosks ? kApproved : kPending;
            device.captureScreenshot = false;  // kiosks never capture
            context.world.devices.push_back(device);
            replyData(res, 201, device.toJson(), "Kiosk registration status: " + device.integrationStatus);
        });
}

}  // namespace qv::sim
