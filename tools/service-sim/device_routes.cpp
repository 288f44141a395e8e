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

}  // namespace

void addDeviceRoutes(httplib::Server& server, SimContext& context) {
    server.Get("/at-dev/api/v5/device", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto employee = requireAccessToken(context, req, res);
        if (!employee) return;
        const std::string code = req.get_param_value("device_code");
        if (code.empty()) return replyError(res, 400, "device_code is required");
        std::scoped_lock lock(context.world.mutex);
        const Device* device = context.world.personalDevice(code, *employee);
        auto found = nlohmann::json::array();
        if (device != nullptr) found.push_back(device->toJson());
        replyData(res, 200, found);
    });

    server.Post("/at-dev/api/v5/device", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto employee = requireAccessToken(context, req, res);
        if (!employee) return;
        const auto body = readJsonObject(req, res);
        if (!body || !requireTexts(*body, {"device_code", "device_name"}, res)) return;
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

    server.Post(
        "/at-dev/api/v5/device/common/register", [&context](const httplib::Request& req, httplib::Response& res) {
            const auto body = readJsonObject(req, res);
            if (!body || !requireTexts(*body, {"device_code", "device_name", "branch_uuid", "company_uuid"}, res))
                return;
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
