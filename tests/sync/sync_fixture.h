// A synchroniser on a real store file in a temporary home, with real PNG screenshots, and one fake peer that plays
// the object store (path style), the screenshot API and the authentication server.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "monitor/activity_rows.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "sync/sync_service.h"

namespace qv::test {

struct RowState {
    std::string uploadStatus;
    std::int64_t isUploaded = -1;
    std::int64_t apiSynced = -1;
    std::string screenshotURL;
    bool operator==(const RowState&) const = default;
};
void PrintTo(const RowState& row, std::ostream* out);

// Holds every request of one method until released, and tells when the first one arrived; the others get 200.
// The state is shared with the server's handler, which may still be waking up from a hold when this is destroyed.
class HeldRequests {
public:
    HeldRequests(FakeService& fake, std::string method, Answer answer);
    ~HeldRequests() { release(); }
    bool waitForRequest();
    void release();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool arrived = false;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class SyncFixture : public ::testing::Test {
protected:
    SyncFixture();

    std::shared_ptr<sync::SyncService> newService(bool withStorage = true);
    // Profile and attendance context of a signed-in employee with an active day; no refresh token.
    void activate(sync::SyncService& service);

    std::filesystem::path screenshot(const std::string& name, std::uint32_t width = 40, std::uint32_t height = 30);
    // Inserts a pending row the way the capture cycle does and returns its id.
    std::int64_t insertRow(const std::vector<std::filesystem::path>& paths,
                           const std::string& title = "Report.docx - Word",
                           const std::string& usage = R"({"Report.docx - Word":240})");
    // Stamps a row as captured while another employee of the branch was signed in; nothing: as an earlier release
    // left it.
    void stampRow(std::int64_t id, const std::optional<std::string>& employee);
    std::int64_t lastRowId();
    RowState rowState(std::int64_t id);
    // One pass; returns what it printed.
    std::string runPass(sync::SyncService& service);

    void answerRecords(std::vector<Answer> answers) {
        fake_.on("POST", "/at-dev/api/v5/screenshots", std::move(answers));
    }
    std::vector<RecordedRequest> requestsOf(const std::string& method) const;
    // Upload status of a row at the moment its first object arrived at the store.
    std::vector<std::string> statusesAtUpload() const;

    ScopedEnv noSecretService_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    TempHome home_;
    FakeService fake_;
    std::shared_ptr<store::Database> db_;
    std::shared_ptr<sync::AWSService> aws_;
    std::shared_ptr<sync::ScreenshotAPIClient> api_;
    std::chrono::system_clock::time_point now_;
    std::vector<std::chrono::milliseconds> busyWaits_;
    std::function<void()> onBusyWait_;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> events_;

    static constexpr const char* kCompany = "c0mpany0-1111-4111-8111-111111111111";
    static constexpr const char* kBranch = "b4anch00-2222-4222-8222-222222222222";
    static constexpr const char* kEmployee = "e3ployee-3333-4333-8333-333333333333";
    static constexpr const char* kDevice = "d3vice00-4444-4444-8444-444444444444";
    static constexpr const char* kDay = "day-identifier-2026-12-15-abcdef";

private:
    mutable std::mutex uploadMutex_;
    std::vector<std::string> statusesAtUpload_;
};

}  // namespace qv::test
