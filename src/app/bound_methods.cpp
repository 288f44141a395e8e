#include "app/bound_methods.h"

#include <algorithm>

namespace qv {
namespace {

using gateway::Gateway;

// One line per bound method: the page's name, then the member function, of App or of a part of its gateway.
// Arguments and results are converted from and to JSON by the member function's signature.
template <typename Bind>
void eachBoundMethod(Bind&& bind) {
    bind("GetRecentActivities", &App::GetRecentActivities);
    bind("Greet", &App::Greet);
    bind("IsCommonMode", &App::IsCommonMode);
    bind("IsFolderVerified", &App::IsFolderVerified);
    bind("LogError", &App::LogError);
    bind("MinimizeToTray", &App::MinimizeToTray);
    bind("QuitApp", &App::QuitApp);
    bind("ReadScreenshotAsBase64", &App::ReadScreenshotAsBase64);
    bind("RestoreFromTray", &App::RestoreFromTray);
    bind("SetAttendanceContext", &App::SetAttendanceContext);
    bind("SetAttendanceStatus", &App::SetAttendanceStatus);
    bind("SetCommonMode", &App::SetCommonMode);
    bind("SetCompanyUUID", &App::SetCompanyUUID);
    bind("SetProfileUUIDs", &App::SetProfileUUIDs);
    bind("SetAPIBaseURL", &Gateway::general, &gateway::GeneralRequests::SetAPIBaseURL);
    bind("Login", &Gateway::general, &gateway::GeneralRequests::Login);
    bind("CustomRequest", &Gateway::general, &gateway::GeneralRequests::CustomRequest);
    bind("GetDeviceInfo", &Gateway::devices, &gateway::DeviceRegistry::GetDeviceInfo);
    bind("CheckDeviceRegistration", &Gateway::devices, &gateway::DeviceRegistry::CheckDeviceRegistration);
    bind("RegisterDevice", &Gateway::devices, &gateway::DeviceRegistry::RegisterDevice);
    bind("RegisterCommonDevice", &Gateway::devices, &gateway::DeviceRegistry::RegisterCommonDevice);
    bind("CheckAccessibilityPermission", &App::CheckAccessibilityPermission);
    bind("CheckScreenCapturePermission", &App::CheckScreenCapturePermission);
    bind("GetMonitoringLimits", &App::GetMonitoringLimits);
    bind("RequestScreenCapturePermission", &Gateway::devices, &gateway::DeviceRegistry::RequestScreenCapturePermission);
    bind("OpenSystemSettings", &Gateway::devices, &gateway::DeviceRegistry::OpenSystemSettings);
    bind("GetEmployeeAnalytics", &Gateway::workforce, &gateway::WorkforceQueries::GetEmployeeAnalytics);
    bind("GetAvailableActions", &Gateway::workforce, &gateway::WorkforceQueries::GetAvailableActions);
    bind("GetBranchDetails", &Gateway::workforce, &gateway::WorkforceQueries::GetBranchDetails);
    bind("GetEmployeeList", &Gateway::workforce, &gateway::WorkforceQueries::GetEmployeeList);
    bind("GetAlsoWorking", &Gateway::workforce, &gateway::WorkforceQueries::GetAlsoWorking);
    bind("PostCommonAttendance", &Gateway::workforce, &gateway::WorkforceQueries::PostCommonAttendance);
    bind("CreateTemporaryCredentials", &Gateway::liveness, &gateway::LivenessProxy::CreateTemporaryCredentials);
    bind("CreateLivenessSession", &Gateway::liveness, &gateway::LivenessProxy::CreateLivenessSession);
    bind("GetLivenessResult", &Gateway::liveness, &gateway::LivenessProxy::GetLivenessResult);
    bind("GetLocation", &Gateway::location, &gateway::LocationService::GetCurrentLocation);
}

struct TableBinder {
    bridge::MethodTable& table;
    const std::shared_ptr<App>& app;

    void operator()(std::string name, auto method) const { table.bind(std::move(name), app, method); }
    void operator()(std::string name, auto part, auto method) const {
        table.bind(std::move(name), app->gateway().*part, method);
    }
};

}  // namespace

bridge::MethodTable boundMethods(const std::shared_ptr<App>& app) {
    bridge::MethodTable table;
    eachBoundMethod(TableBinder{table, app});
    return table;
}

std::vector<std::string> boundMethodNames() {
    std::vector<std::string> names;
    eachBoundMethod([&](std::string name, auto...) { names.push_back(std::move(name)); });
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qv
