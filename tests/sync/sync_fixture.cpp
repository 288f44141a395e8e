#include "sync/sync_fixture.h"

#include <png.h>

#include "platform/data_protector.h"
#include "support/png_files.h"

namespace qv::test {

void PrintTo(const RowState& row, std::ostream* out) {
    *out << "{" << row.uploadStatus << ", is_uploaded " << row.isUploaded << ", api_synced " << row.apiSynced << ", "
         << row.screenshotURL << "}";
}

HeldRequests::HeldRequests(FakeService& fake, std::string method, Answer answer) {
    fake.otherwise(
        [state = state_, method = std::move(method), answer = std::move(answer)](const RecordedRequest& request) {
            if (request.method != method) return Answer{.status = 200, .body = ""};
            std::unique_lock lock(state->mutex);
            state->arrived = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
            return answer;
        });
}

bool HeldRequests::waitForRequest() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->arrived; });
}

void HeldRequests::release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
}

SyncFixture::SyncFixture() {
    testing::internal::CaptureStdout();
    auto db = store::InitDB(platform::makeDataProtector(home_.dataFolder()));
    testing::internal::GetCapturedStdout();
    if (!db) {
        ADD_FAILURE() << db.error().message();
        return;
    }
    db_ = *db;
    now_ = std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + std::chrono::hours(9);
    fake_.otherwise([this](const RecordedRequest& request) {
        if (request.method == "PUT") {
            const auto row = rowState(lastRowId());
            std::lock_guard lock(uploadMutex_);
            statusesAtUpload_.push_back(row.uploadStatus);
            return Answer{.status = 200, .body = ""};
        }
        if (request.method == "DELETE") return Answer{.status = 204, .body = ""};
        return Answer{.status = 404, .body = ""};
    });
    auto aws = sync::AWSService::create({.endpoint = fake_.origin(),
                                         .pathStyle = true,
                                         .accessKeyId = "AKIAEXAMPLEKEY000000",
                                         .secretAccessKey = "secret"});
    if (!aws) ADD_FAILURE() << aws.error().message();
    aws_ = aws ? *aws : nullptr;
    // The record client's own waits are tested with it; here they only need to be instant.
    api_ = std::make_shared<sync::ScreenshotAPIClient>(fake_.origin() + "/at-dev/api/v5",
                                                       [](std::chrono::milliseconds, std::stop_token) { return true; });
}

std::shared_ptr<sync::SyncService> SyncFixture::newService(bool withStorage) {
    sync::SyncOptions options;
    options.now = [this] { return now_; };
    options.sleeper = [this](std::chrono::milliseconds wait, std::stop_token) {
        busyWaits_.push_back(wait);
        if (onBusyWait_) onBusyWait_();
        return true;
    };
    options.emit = [this](const std::string& name, const nlohmann::ordered_json& args) {
        events_.emplace_back(name, args);
    };
    testing::internal::CaptureStdout();
    auto service = sync::SyncService::NewSyncService(db_, withStorage ? aws_ : nullptr, api_, options);
    testing::internal::GetCapturedStdout();
    return service;
}

void SyncFixture::activate(sync::SyncService& service) {
    testing::internal::CaptureStdout();
    service.SetProfileUUIDs(kCompany, kBranch, kEmployee);
    service.SetAttendanceContext("access-token", kDevice, kDay, "");
    testing::internal::GetCapturedStdout();
}

std::filesystem::path SyncFixture::screenshot(const std::string& name, std::uint32_t width, std::uint32_t height) {
    const auto folder = home_.dataFolder() / "screenshots";
    std::filesystem::create_directories(folder);
    const auto file = folder / name;
    writePng(file, width, height, PNG_FORMAT_RGB,
             [](std::uint32_t x, std::uint32_t y) { return (x * 5) << 24 | (y * 7) << 16 | 0x4000FF; });
    return file;
}

std::int64_t SyncFixture::insertRow(const std::vector<std::filesystem::path>& paths, const std::string& title,
                                    const std::string& usage) {
    nlohmann::json pathList = nlohmann::json::array();
    for (const auto& path : paths) pathList.push_back(path.string());
    store::Activity activity;
    activity.Timestamp = parseStoreTime("2026-12-15 08:55:00.5 +0000 UTC");
    activity.CapturedAt = parseStoreTime("2026-12-15 08:55:00.25 +0000 UTC");
    activity.AppTitle = title;
    activity.IdleTime = 12;
    activity.MouseClicks = 34;
    activity.KeyPresses = 560;
    activity.AppUsage = usage;
    activity.ScreenshotURL = paths.empty() ? "" : paths.front().string();
    activity.ScreenPaths = pathList.dump();
    activity.DayIdentifier = kDay;
    activity.CompanyUUID = kCompany;
    activity.BranchUUID = kBranch;
    activity.EmployeeUUID = kEmployee;
    testing::internal::CaptureStdout();
    const Status saved = monitor::saveToDB(*db_, activity);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(saved.ok()) << saved.error().message();
    return lastRowId();
}

void SyncFixture::stampRow(std::int64_t id, const std::optional<std::string>& employee) {
    const auto value = [&](std::string text) { return employee ? store::SqlValue(text) : store::SqlValue(nullptr); };
    EXPECT_TRUE(db_->exec("UPDATE activities SET company_uuid = ?, branch_uuid = ?, employee_uuid = ? WHERE id = ?",
                          {value(kCompany), value(kBranch), value(employee.value_or("")), id}));
}

std::int64_t SyncFixture::lastRowId() {
    std::int64_t id = 0;
    auto connection = db_->Conn();
    EXPECT_TRUE(connection);
    const auto read =
        (*connection)->query("SELECT COALESCE(MAX(id), 0) FROM activities", {}, [&](const store::Row& row) {
            id = *row.integer(0);
            return Status{};
        });
    EXPECT_TRUE(read);
    return id;
}

RowState SyncFixture::rowState(std::int64_t id) {
    RowState state;
    auto connection = db_->Conn();
    EXPECT_TRUE(connection);
    const auto read = (*connection)
                          ->query(
                              "SELECT upload_status, is_uploaded, api_synced, COALESCE(screenshot_url, '') FROM "
                              "activities WHERE id = ?",
                              {id}, [&](const store::Row& row) {
                                  state = {*row.text(0), *row.integer(1), *row.integer(2), *row.text(3)};
                                  return Status{};
                              });
    EXPECT_TRUE(read) << read.error().message();
    return state;
}

std::string SyncFixture::runPass(sync::SyncService& service) {
    testing::internal::CaptureStdout();
    service.SyncPendingActivities({});
    return testing::internal::GetCapturedStdout();
}

std::vector<RecordedRequest> SyncFixture::requestsOf(const std::string& method) const {
    std::vector<RecordedRequest> matching;
    for (auto& request : fake_.requests()) {
        if (request.method == method) matching.push_back(request);
    }
    return matching;
}

std::vector<std::string> SyncFixture::statusesAtUpload() const {
    std::lock_guard lock(uploadMutex_);
    return statusesAtUpload_;
}

}  // namespace qv::test
