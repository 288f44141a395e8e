// Attendance: what the dashboard and the kiosk read (analytics, available actions, who else is working) follows
// the actions posted from PCs and kiosks.
#include "replies.h"
#include "routes.h"

namespace qv::sim {
namespace {

std::vector<std::string> employeeUuids(const Seed& seed) {
    std::vector<std::string> uuids;
    for (const auto& employee : seed.employees) uuids.push_back(employee.uuid);
    return uuids;
}

bool atWork(const AttendanceDay& day) { return day.status == kWorking || day.status == kOnBreak; }

// Answers 400 or 404 unless the query names the seeded branch.
bool requireBranchParam(const SimContext& context, const httplib::Request& req, httplib::Response& res) {
    const std::string branch = req.get_param_value("branch_uuid");
    if (branch.empty()) {
        replyError(res, 400, "branch_uuid is required");
        return false;
    }
    if (branch != context.seed.branch.uuid) {
        replyError(res, 404, "branch not found");
        return false;
    }
    return true;
}

nlohmann::json analytics(SimContext& context, const std::string& employeeUuid) {
    const TimePoint now = context.now();
    const AttendanceBook& book = context.world.attendance;
    const AttendanceDay* today = book.today(employeeUuid, now);
    auto alsoWorking = nlohmann::json::array();
    for (const auto& day : book.daysOf(employeeUuids(context.seed), now)) {
        if (day.employeeUuid == employeeUuid || !atWork(day)) continue;
        alsoWorking.push_back({{"employee_id", day.employeeUuid},
                               {"current_status", day.status},
                               {"clock_in_time", formatRfc3339(day.clockIn)}});
    }
    const nlohmann::json attendance = today ? AttendanceBook::toJson(*today, now) : nlohmann::json(nullptr);
    nlohmann::json data = {
        {"employee_uuid", employeeUuid},
        {"branch_uuid", context.seed.branch.uuid},
        {"department_uuid", context.seed.employee(employeeUuid)->departmentUuid},
        {"today_summary",
         {{"date", formatRfc3339(std::chrono::floor<std::chrono::days>(now)).substr(0, 10)},
          {"attendance", attendance}}},
        {"active_attendance", today && atWork(*today) ? attendance : nlohmann::json(nullptr)},
        {"also_working", alsoWorking},
    };
    if (today) {
        data["day_identifier"] = today->dayIdentifier;
        data["current_status"] = today->status;
    }
    return data;
}

// Records one action, answering 201 with the day or 422 when the action is not open to the employee now.
void recordAction(SimContext& context, const std::string& employeeUuid, const nlohmann::json& body,
                  httplib::Response& res) {
    const std::string action = textField(body, "action_type");
    auto day = context.world.attendance.record(employeeUuid, action, context.now());
    if (!day) return replyError(res, 422, day.error().message());
    replyData(res, 201, AttendanceBook::toJson(*day, context.now()), actionLabel(action) + " recorded successfully");
}

// An optional department must be one the company has.
bool checkDepartment(const SimContext& context, const nlohmann::json& body, httplib::Response& res) {
    if (!body.contains("department_uuid")) return true;
    if (context.seed.department(textField(body, "department_uuid")) != nullptr) return true;
    replyError(res, 400, "unknown department_uuid");
    return false;
}

}  // namespace

void addAttendanceRoutes(RoutesWithFaults& routes, SimContext& context) {
    routes.get("/at-dev/api/v5/widget/employee/analytics",
               [&context](const httplib::Request& req, httplib::Response& res) {
                   const auto employee = requireAccessToken(context, req, res);
                   if (!employee || !requireBranchParam(context, req, res)) return;
                   std::scoped_lock lock(context.world.mutex);
                   replyData(res, 200, analytics(context, *employee));
               });

    routes.get(R"(/at-dev/api/v5/attendance/available-actions/([^/]+))", [&context](const httplib::Request& req,
                                                                                    httplib::Response& res) {
        if (!requireWidgetKey(context, req, res)) return;
        const std::string employee = req.matches[1];
        if (context.seed.employee(employee) == nullptr) return replyError(res, 404, "employee not found");
        std::scoped_lock lock(context.world.mutex);
        const AttendanceDay* today = context.world.attendance.today(employee, context.now());
        replyData(res, 200,
                  {{"employee_uuid", employee},
                   {"current_status", today ? nlohmann::json(today->status) : nlohmann::json(nullptr)},
                   {"available_actions", context.world.attendance.availableActions(employee, context.now())}});
    });

    routes.post("/at-dev/api/v5/attendance", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto employee = requireAccessToken(context, req, res);
        if (!employee) return;
        const auto body = readJsonObject(req, res);
        if (!body || !requireTexts(*body, {"action_type", "method", "device_uuid", "location"}, res) ||
            !requireOneOf(*body, "method", {"PC"}, res) || !checkDepartment(context, *body, res)) {
            return;
        }
        std::scoped_lock lock(context.world.mutex);
        const Device* device = context.world.deviceByUuid(textField(*body, "device_uuid"));
        if (device == nullptr || device->category != kPersonal || device->employeeUuid != *employee) {
            return replyError(res, 403, "device is not registered to this employee");
        }
        recordAction(context, *employee, *body, res);
    });

    routes.post("/at-dev/api/v5/attendance/kiosk", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto body = readJsonObject(req, res);
        if (!body ||
            !requireTexts(*body, {"action_type", "method", "employee_uuid", "device_uuid", "company_uuid", "location"},
                          res) ||
            !requireOneOf(*body, "method", {"Kiosk"}, res) || !checkDepartment(context, *body, res)) {
            return;
        }
        const std::string employee = textField(*body, "employee_uuid");
        if (context.seed.employee(employee) == nullptr) return replyError(res, 404, "employee not found");
        std::scoped_lock lock(context.world.mutex);
        const Device* device = context.world.deviceByUuid(textField(*body, "device_uuid"));
        if (device == nullptr || device->category != kCommon ||
            device->companyUuid != textField(*body, "company_uuid")) {
            return replyError(res, 403, "not a kiosk of this company");
        }
        if (device->integrationStatus != kApproved) return replyError(res, 403, "kiosk is not approved");
        recordAction(context, employee, *body, res);
    });

    routes.get("/at-dev/api/v5/widget/also-working", [&context](const httplib::Request& req, httplib::Response& res) {
        if (!requireWidgetKey(context, req, res) || !requireBranchParam(context, req, res)) return;
        std::scoped_lock lock(context.world.mutex);
        const TimePoint now = context.now();
        auto entries = nlohmann::json::array();
        for (const auto& day : context.world.attendance.daysOf(employeeUuids(context.seed), now)) {
            nlohmann::json entry = {{"employee_id", day.employeeUuid},
                                    {"current_status", day.status},
                                    {"clock_in_time", formatRfc3339(day.clockIn)}};
            if (day.clockOut) entry["clock_out_time"] = formatRfc3339(*day.clockOut);
            entries.push_back(entry);
        }
        replyData(res, 200, entries);
    });
}

}  // namespace qv::sim
