// Paths for tests and demos, never called by the clients: what the simulator received and holds, and the two
// answers tests steer (a kiosk's approval, whom the camera sees, the injected faults).
#include <fmt/format.h>

#include "replies.h"
#include "routes.h"

namespace qv::sim {

void addInspectionRoutes(httplib::Server& server, SimContext& context) {
    server.Get("/__sim/requests", [&context](const httplib::Request&, httplib::Response& res) {
        std::scoped_lock lock(context.world.mutex);
        replyJson(res, 200, context.world.requests);
    });

    server.Get("/__sim/screenshots", [&context](const httplib::Request&, httplib::Response& res) {
        std::scoped_lock lock(context.world.mutex);
        replyJson(res, 200, context.world.screenshots);
    });

    server.Get("/__sim/devices", [&context](const httplib::Request&, httplib::Response& res) {
        std::scoped_lock lock(context.world.mutex);
        auto devices = nlohmann::json::array();
        for (const auto& device : context.world.devices) devices.push_back(device.toJson());
        replyJson(res, 200, devices);
    });

    server.Get("/__sim/seed", [&context](const httplib::Request&, httplib::Response& res) {
        const Seed& seed = context.seed;
        auto employees = nlohmann::json::array();
        for (const auto& e : seed.employees) {
            employees.push_back({{"uuid", e.uuid}, {"first_name", e.firstName}, {"last_name", e.lastName}});
        }
        replyJson(res, 200,
                  {{"account_email", seed.account.email},
                   {"account_employee_uuid", seed.account.employeeUuid},
                   {"company_uuid", seed.company.uuid},
                   {"branch_uuid", seed.branch.uuid},
                   {"branch_code", seed.branch.code},
                   {"employees", employees}});
    });

    server.Post(R"(/__sim/devices/([^/]+)/approval)", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = readJsonObject(req, res);
        if (!body) return;
        const std::string status = textField(*body, "integration_status");
        if (status != kApproved && status != kPending && status != kRejected) {
            return replyError(res, 400, "integration_status must be APPROVED, PENDING or REJECTED");
        }
        std::scoped_lock lock(context.world.mutex);
        Device* device = context.world.deviceByUuid(req.matches[1]);
        if (device == nullptr || device->category != kCommon) return replyError(res, 404, "kiosk device not found");
        device->integrationStatus = status;
        replyData(res, 200, device->toJson());
    });

    // {"employee_uuid": "<uuid>"} names that employee from now on; an empty text makes every face unknown.
    server.Post("/__sim/recognition", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = readJsonObject(req, res);
        if (!body) return;
        const std::string employee = textField(*body, "employee_uuid");
        if (!employee.empty() && context.seed.employee(employee) == nullptr) {
            return replyError(res, 404, "employee not found");
        }
        std::scoped_lock lock(context.world.mutex);
        context.world.recognisedEmployeeUuid = employee;
        replyData(res, 200, {{"employee_uuid", employee}});
    });

    // One rule or a list of them (see parseFaultRule); all are added or, when one is wrong, none.
    server.Post("/__sim/faults", [&context](const httplib::Request& req, httplib::Response& res) {
        if (!hasJsonContentType(req)) return replyError(res, 415, "Content-Type must be application/json");
        const auto body = nlohmann::json::parse(req.body, nullptr, false);
        const auto given = body.is_array() ? body : nlohmann::json::array({body});
        std::vector<FaultRule> rules;
        for (std::size_t i = 0; i < given.size(); ++i) {
            auto rule = parseFaultRule(given[i]);
            if (!rule) return replyError(res, 400, fmt::format("fault rule {}: {}", i + 1, rule.error().message()));
            rules.push_back(std::move(*rule));
        }
        context.faults.add(std::move(rules));
        replyJson(res, 201, context.faults.toJson());
    });

    server.Get("/__sim/faults", [&context](const httplib::Request&, httplib::Response& res) {
        replyJson(res, 200, context.faults.toJson());
    });

    server.Delete("/__sim/faults", [&context](const httplib::Request&, httplib::Response& res) {
        context.faults.clear();
        replyJson(res, 200, nlohmann::json::array());
    });
}

}  // namespace qv::sim
