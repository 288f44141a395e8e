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
    return table;
}

}  // namespace qv
