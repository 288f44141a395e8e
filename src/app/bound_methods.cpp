#include "app/bound_methods.h"

namespace qv {

// One line per bound method: the page's name, then the member function. Arguments and results are converted from
// and to JSON by the member function's signature.
bridge::MethodTable boundMethods(const std::shared_ptr<App>& app) {
    bridge::MethodTable table;
    table.bind("GetRecentActivities", app, &App::GetRecentActivities);
    table.bind("Greet", app, &App::Greet);
    table.bind("IsCommonMode", app, &App::IsCommonMode);
    table.bind("IsFolderVerified", app, &App::IsFolderVerified);
    table.bind("LogError", app, &App::LogError);
    table.bind("MinimizeToTray", app, &App::MinimizeToTray);
    table.bind("QuitApp", app, &App::QuitApp);
    table.bind("ReadScreenshotAsBase64", app, &App::ReadScreenshotAsBase64);
    table.bind("RestoreFromTray", app, &App::RestoreFromTray);
    table.bind("SetAttendanceContext", app, &App::SetAttendanceContext);
    table.bind("SetAttendanceStatus", app, &App::SetAttendanceStatus);
    table.bind("SetCommonMode", app, &App::SetCommonMode);
    table.bind("SetCompanyUUID", app, &App::SetCompanyUUID);
    table.bind("SetProfileUUIDs", app, &App::SetProfileUUIDs);

    const gateway::Gateway& calls = app->gateway();
    table.bind("SetAPIBaseURL", calls.general, &gateway::GeneralRequests::SetAPIBaseURL);
    table.bind("Login", calls.general, &gateway::GeneralRequests::Login);
    table.bind("CustomRequest", calls.general, &gateway::GeneralRequests::CustomRequest);
    table.bind("GetDeviceInfo", calls.devices, &gateway::DeviceRegistry::GetDeviceInfo);
    table.bind("CheckDeviceRegistration", calls.devices, &gateway::DeviceRegistry::CheckDeviceRegistration);
    table.bind("RegisterDevice", calls.devices, &gateway::DeviceRegistry::RegisterDevice);
    table.bind("RegisterCommonDevice", calls.devices, &gateway::DeviceRegistry::RegisterCommonDevice);
    table.bind("CheckAccessibilityPermission", calls.devices, &gateway::DeviceRegistry::CheckAccessibilityPermission);
    table.bind("CheckScreenCapturePermission", calls.devices, &gateway::DeviceRegistry::CheckScreenCapturePermission);
    table.bind("RequestScreenCapturePermission", calls.devices,
               &gateway::DeviceRegistry::RequestScreenCapturePermission);
    table.bind("OpenSystemSettings", calls.devices, &gateway::DeviceRegistry::OpenSystemSettings);
    table.bind("GetEmployeeAnalytics", calls.workforce, &gateway::WorkforceQueries::GetEmployeeAnalytics);
    table.bind("GetAvailableActions", calls.workforce, &gateway::WorkforceQueries::GetAvailableActions);
    table.bind("GetBranchDetails", calls.workforce, &gateway::WorkforceQueries::GetBranchDetails);
    table.bind("GetEmployeeList", calls.workforce, &gateway::WorkforceQueries::GetEmployeeList);
    table.bind("GetAlsoWorking", calls.workforce, &gateway::WorkforceQueries::GetAlsoWorking);
    table.bind("PostCommonAttendance", calls.workforce, &gateway::WorkforceQueries::PostCommonAttendance);
    table.bind("CreateTemporaryCredentials", calls.liveness, &gateway::LivenessProxy::CreateTemporaryCredentials);
    table.bind("CreateLivenessSession", calls.liveness, &gateway::LivenessProxy::CreateLivenessSession);
    table.bind("GetLivenessResult", calls.liveness, &gateway::LivenessProxy::GetLivenessResult);
    table.bind("GetLocation", calls.location, &gateway::LocationService::GetCurrentLocation);
    return table;
}

}  // namespace qv
