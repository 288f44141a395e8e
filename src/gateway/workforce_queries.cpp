#include "gateway/workforce_queries.h"

#include <fmt/core.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/log.h"
#include "gateway/json_answer.h"

namespace qv::gateway {

using namespace std::chrono_literals;
using nlohmann::json;

// One member of the family: what differs from one query to the next.
struct WorkforceQueries::Query {
    std::string method = "GET";
    std::string pathAndQuery{};
    http::Headers headers{};
    std::optional<std::string> body{};
    std::chrono::milliseconds timeout = 10s;
    std::vector<long> acceptedStatuses = {200};
    std::string_view sendFailure{};
};

WorkforceQueries::WorkforceQueries(std::shared_ptr<ServerAddresses> servers, Timing timing)
    : servers_(std::move(servers)), timing_(std::move(timing)) {}

Result<json> WorkforceQueries::run(const Query& query) {
    http::Request request{.method = query.method,
                          .url = servers_->apiUrl(query.pathAndQuery),
                          .headers = query.headers,
                          .body = query.body,
                          .timeout = timing_.timeout(query.timeout)};
    auto response = exchange(request, wrappingTexts(query.sendFailure));
    if (!response) return response.error();
    const auto& accepted = query.acceptedStatuses;
    if (std::find(accepted.begin(), accepted.end(), response->status) == accepted.end()) {
        return Error(fmt::format("API returned status {}: {}", response->status, response->body));
    }
    auto answer = http::parseObject(response->body);
    if (!answer) return wrap("error parsing response", answer.error());
    return answer;
}

Result<json> WorkforceQueries::GetEmployeeAnalytics(const std::string& branchUUID, const std::string& accessToken) {
    return run(
        {.pathAndQuery = "/at-dev/api/v5/widget/employee/analytics?branch_uuid=" + http::percentEncode(branchUUID),
         .headers = {{kContentType, kJsonType}, {kAuthorization, bearer(accessToken)}},
         .sendFailure = "failed to fetch analytics"});
}

Result<json> WorkforceQueries::GetAvailableActions(const std::string& userId) {
    return run({.pathAndQuery = "/at-dev/api/v5/attendance/available-actions/" + http::percentEncode(userId),
                .headers = {{kContentType, kJsonType}, {kAuthorization, widgetApiKey()}},
                .sendFailure = "failed to fetch available actions"});
}

Result<json> WorkforceQueries::GetBranchDetails(const std::string& branchCode) {
    auto answer =
        run({.pathAndQuery = "/dev-hr/api/public/branch/" + http::percentEncode(branchCode) + "/",
             .headers = {{kUserAgent, "insomnia/11.2.0"}, {kInternalServiceTokenHeader, internalServiceToken()}},
             .sendFailure = "failed to fetch branch details"});
    if (answer) log::out("✅ [BRANCH] Branch details fetched for code: {}", branchCode);
    return answer;
}

Result<json> WorkforceQueries::GetEmployeeList(const std::string& companyUUID, const std::string& branchUUID) {
    return run(
        {.pathAndQuery = fmt::format("/dev-hr/api/public/employee/{}/{}/", http::percentEncode(companyUUID),
                                     http::percentEncode(branchUUID)),
         .headers = {{kInternalServiceTokenHeader, internalServiceToken()}, {kUserAgent, "quorvane-desktop/1.0.0"}},
         .timeout = 20s,
         .sendFailure = "failed to fetch employee list"});
}

Result<json> WorkforceQueries::GetAlsoWorking(const std::string& branchUUID) {
    return run({.pathAndQuery = "/at-dev/api/v5/widget/also-working?branch_uuid=" + http::percentEncode(branchUUID),
                .headers = {{kAuthorization, widgetApiKey()}, {kContentType, kJsonType}},
                .sendFailure = "failed to fetch also working data"});
}

Result<json> WorkforceQueries::PostCommonAttendance(const std::string& employeeUUID, const std::string& deviceUUID,
                                                    const std::string& companyUUID, const std::string& actionType,
                                                    const std::string& location, const std::string& departmentUUID) {
    json body = {
        {"action_type", actionType}, {"method", "Kiosk"},           {"employee_uuid", employeeUUID},
        {"device_uuid", deviceUUID}, {"company_uuid", companyUUID}, {"location", location},
    };
    if (!departmentUUID.empty()) body["department_uuid"] = departmentUUID;
    log::out(
        "🔍 [KIOSK ATTENDANCE] Posting attendance: employee={}, device={}, company={}, action={}, location={}, "
        "department={}",
        employeeUUID, deviceUUID, companyUUID, actionType, location, departmentUUID);
    auto answer = run({.method = "POST",
                       .pathAndQuery = "/at-dev/api/v5/attendance/kiosk",
                       .headers = {{kContentType, kJsonType}},
                       .body = http::encodeJson(body),
                       .acceptedStatuses = {200, 201},
                       .sendFailure = "failed to post attendance"});
    if (answer) log::out("✅ [KIOSK ATTENDANCE] Attendance posted successfully - Action: {}", actionType);
    return answer;
}

}  // namespace qv::gateway
