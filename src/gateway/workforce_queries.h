// Attendance and workforce queries of the dashboard and the kiosk: one request each, the answer handed back parsed.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"
#include "gateway/request_conventions.h"

namespace qv::gateway {

class WorkforceQueries {
public:
    WorkforceQueries(std::shared_ptr<ServerAddresses> servers, Timing timing);

    Result<nlohmann::json> GetEmployeeAnalytics(const std::string& branchUUID, const std::string& accessToken);
    Result<nlohmann::json> GetAvailableActions(const std::string& userId);
    Result<nlohmann::json> GetBranchDetails(const std::string& branchCode);
    Result<nlohmann::json> GetEmployeeList(const std::string& companyUUID, const std::string& branchUUID);
    Result<nlohmann::json> GetAlsoWorking(const std::string& branchUUID);
    Result<nlohmann::json> PostCommonAttendance(const std::string& employeeUUID, const std::string& deviceUUID,
                                                const std::string& companyUUID, const std::string& actionType,
                                                const std::string& location, const std::string& departmentUUID);

private:
    struct Query;
    Result<nlohmann::json> run(const Query& query);

    std::shared_ptr<ServerAddresses> servers_;
    Timing timing_;
};

}  // namespace qv::gateway
