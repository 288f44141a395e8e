// The employee directory: the signed-in employee's profile, a branch looked up by its join code, and the
// employees of a branch.
#include "replies.h"
#include "routes.h"
#include "text.h"

namespace qv::sim {
namespace {

nlohmann::json branchJson(const Seed& seed) {
    const Branch& branch = seed.branch;
    return {
        {"uuid", branch.uuid},
        {"name", branch.name},
        {"code", branch.code},
        {"location", branch.location},
        {"timezone", branch.timezone},
        {"company_uuid", seed.company.uuid},
        {"company", {{"uuid", seed.company.uuid}, {"name", seed.company.name}}},
        {"is_face_liveness_check_enabled", branch.faceLivenessCheckEnabled},
    };
}

nlohmann::json employeeJson(const Seed& seed, const Employee& employee) {
    const Department& department = *seed.department(employee.departmentUuid);
    return {
        {"uuid", employee.uuid},
        {"code", employee.code},
        {"first_name", employee.firstName},
        {"last_name", employee.lastName},
        {"email", employee.email},
        {"phone", employee.phone},
        {"gender", employee.gender},
        {"joining_date", employee.joiningDate},
        {"avatar", employee.avatar},
        {"type", "Full Time"},
        {"workspace_type", "Office"},
        {"designation", {{"name", employee.designation}}},
        {"department_uuid", department.uuid},
        {"department", {{"uuid", department.uuid}, {"name", department.name}}},
        {"company_uuid", seed.company.uuid},
        {"company", {{"uuid", seed.company.uuid}, {"name", seed.company.name}}},
        {"branch_uuid", seed.branch.uuid},
        {"branch",
         {{"uuid", seed.branch.uuid},
          {"name", seed.branch.name},
          {"code", seed.branch.code},
          {"timezone", seed.branch.timezone}}},
    };
}

}  // namespace

void addDirectoryRoutes(RoutesWithFaults& routes, SimContext& context) {
    routes.get(R"(/dev-hr/api/v1/employee/profile/)", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto employee = requireAccessToken(context, req, res);
        if (!employee) return;
        replyData(res, 200, employeeJson(context.seed, *context.seed.employee(*employee)));
    });

    routes.get(R"(/dev-hr/api/public/branch/([^/]+)/)",
               [&context](const httplib::Request& req, httplib::Response& res) {
                   if (!requireInternalToken(context, req, res)) return;
                   if (!equalIgnoringCase(req.matches[1], context.seed.branch.code))
                       return replyError(res, 404, "branch not found");
                   replyData(res, 200, branchJson(context.seed));
               });

    routes.get(R"(/dev-hr/api/public/employee/([^/]+)/([^/]+)/)",
               [&context](const httplib::Request& req, httplib::Response& res) {
                   if (!requireInternalToken(context, req, res)) return;
                   if (req.matches[1] != context.seed.company.uuid || req.matches[2] != context.seed.branch.uuid) {
                       return replyError(res, 404, "branch not found in this company");
                   }
                   auto employees = nlohmann::json::array();
                   for (const auto& employee : context.seed.employees)
                       employees.push_back(employeeJson(context.seed, employee));
                   replyData(res, 200, employees);
               });
}

}  // namespace qv::sim
