// Local queries of the page: the newest activity rows and a stored screenshot as a data URL.
#include <system_error>

#include "app/app.h"
#include "core/base64.h"
#include "core/file_access.h"
#include "core/path_text.h"

namespace qv {
namespace {

// Only the signed-in employee's rows: on a shared PC one person never sees another's activity or screenshots.
const std::string kRecentActivities =
    "SELECT id, timestamp, app_title, idle_time, mouse_clicks, key_presses, app_usage, screenshot_url, is_uploaded, "
    "upload_status FROM activities WHERE " +
    std::string(store::kRowsOfEmployee) + " ORDER BY timestamp DESC LIMIT 20";

// Nothing when a column is NULL or a time cannot be read: such rows are left out.
std::optional<store::Activity> readActivity(const store::Row& row) {
    auto id = row.integer(0);
    auto timestamp = row.text(1);
    auto appTitle = row.text(2);
    auto idleTime = row.integer(3);
    auto mouseClicks = row.integer(4);
    auto keyPresses = row.integer(5);
    auto appUsage = row.text(6);
    auto screenshotURL = row.text(7);
    auto isUploaded = row.flag(8);
    auto uploadStatus = row.text(9);
    if (!id || !timestamp || !appTitle || !idleTime || !mouseClicks || !keyPresses || !appUsage || !screenshotURL ||
        !isUploaded || !uploadStatus) {
        return std::nullopt;
    }
    auto time = parseStoreTime(*timestamp);
    if (!time) return std::nullopt;
    store::Activity activity;
    activity.ID = *id;
    activity.Timestamp = time;
    activity.AppTitle = std::move(*appTitle);
    activity.IdleTime = *idleTime;
    activity.MouseClicks = *mouseClicks;
    activity.KeyPresses = *keyPresses;
    activity.AppUsage = std::move(*appUsage);
    activity.ScreenshotURL = std::move(*screenshotURL);
    activity.IsUploaded = *isUploaded;
    activity.UploadStatus = std::move(*uploadStatus);
    return activity;
}

bool hasParentStep(const std::filesystem::path& path) {
    for (const auto& part : path) {
        if (part == "..") return true;
    }
    return false;
}

bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto fileParts = file.begin();
    for (const auto& folderPart : folder) {
        if (fileParts == file.end() || *fileParts != folderPart) return false;
        ++fileParts;
    }
    return fileParts != file.end();
}

// The page may only open screenshots: a regular file inside the screenshot folder once every link is resolved.
Result<std::filesystem::path> screenshotFile(const std::string& path, const std::filesystem::path& folder) {
    const std::filesystem::path requested = pathFromText(path);
    if (hasParentStep(requested)) return Error("screenshot path must not contain '..': " + path);
    std::error_code error;
    const auto real = std::filesystem::canonical(requested, error);
    if (error) return Error("open " + path + ": " + error.message());
    const auto realFolder = std::filesystem::canonical(folder, error);
    if (error || !isInside(real, realFolder)) return Error("not in the screenshot folder: " + path);
    if (!std::filesystem::is_regular_file(real, error)) return Error("not a regular file: " + path);
    return real;
}

}  // namespace

bool App::CheckAccessibilityPermission(bool) { return services_.activityUnavailable.empty(); }

bool App::CheckScreenCapturePermission() {
    return !services_.monitor || services_.monitor->screenCaptureUnavailable().empty();
}

nlohmann::ordered_json App::GetMonitoringLimits() {
    return {{"activity", services_.activityUnavailable},
            {"screenshot", services_.monitor ? services_.monitor->screenCaptureUnavailable() : std::string()}};
}

Result<std::vector<store::Activity>> App::GetRecentActivities() {
    auto connection = services_.db->Conn();
    if (!connection) return connection.error();
    std::vector<store::Activity> activities;
    const store::SqlParams owner = {companyUUID(), branchUUID(), employeeUUID()};
    auto status = (*connection)->query(kRecentActivities, owner, [&](const store::Row& row) {
        if (auto activity = readActivity(row)) activities.push_back(std::move(*activity));
        return Status{};
    });
    // A failure after some rows were read keeps those rows.
    if (!status && activities.empty()) return status.error();
    return activities;
}

Result<std::string> App::ReadScreenshotAsBase64(const std::string& path) {
    auto file = screenshotFile(path, services_.screenshotFolder);
    if (!file) return file.error();
    const auto bytes = readWholeFile(*file);
    if (!bytes) return bytes.error();
    return "data:image/png;base64," + base64::encode(*bytes);
}

}  // namespace qv
