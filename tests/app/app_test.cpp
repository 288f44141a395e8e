#include "app/app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>

#include "core/interruptible_wait.h"
#include "monitor/monitor_fakes.h"
#include "store/store_fixture.h"

namespace qv {
namespace {

using test::readFile;
using test::writeFile;

class RecordingNotifier : public platform::Notifier {
public:
    Status notify(const std::string& title, const std::string& message, const std::string& iconPath) override {
        shown.push_back(title + "|" + message + "|" + iconPath);
        return Error("no notification service");
    }
    std::vector<std::string> shown;
};

class RecordingContext : public ShellContext {
public:
    void emit(std::string_view name, nlohmann::ordered_json payload) override {
        events.push_back(std::string(name) + " " + payload.dump());
    }
    void quit() override { actions.push_back("quit"); }
    void minimize() override { actions.push_back("minimize"); }
    void show() override { actions.push_back("show"); }
    std::vector<std::string> events;
    std::vector<std::string> actions;
};

// True when every line appears, in this order.
testing::AssertionResult printedInOrder(const std::string& output, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        at = output.find(line, at);
        if (at == std::string::npos) return testing::AssertionFailure() << "missing: " << line << "\nin:\n" << output;
        at += line.size();
    }
    return testing::AssertionSuccess();
}

class AppTest : public test::StoreTest {
protected:
    void SetUp() override { db_ = openStore(); }

    std::shared_ptr<App> newApp() {
        return std::make_shared<App>(AppServices{.db = db_,
                                                 .notifier = notifier_,
                                                 .screenshotFolder = home_.dataFolder() / "screenshots",
                                                 .frontendErrorLog = home_.dataFolder() / "frontend_error.log"});
    }

    // Runs `action` and gives what it printed.
    template <typename Action>
    std::string printed(Action&& action) {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }

    std::shared_ptr<store::Database> db_;
    std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
    RecordingContext context_;
};

TEST_F(AppTest, FirstStartupRestoresNothingAndStillAnnouncesItself) {
    auto app = newApp();
    const auto output = printed([&] { app->startup(context_); });
    EXPECT_TRUE(printedInOrder(
        output, {"ℹ️ No profile UUIDs found in database - login required\n",
                 "ℹ️ No attendance context found - screenshots will be captured but not synced to backend\n",
                 "⚠️ AWS service not available - screenshot uploads disabled\n"}));
    EXPECT_EQ(notifier_->shown,
              std::vector<std::string>{"Quorvane|Application started and monitoring active.|qv-desktop"});
    EXPECT_FALSE(app->IsCommonMode());
    EXPECT_FALSE(app->IsFolderVerified());
}

TEST_F(AppTest, StartupRestoresTheSessionSavedBeforeARestart) {
    {
        auto before = newApp();
        printed([&] {
            before->SetProfileUUIDs("company-1", "branch-1", "employee-1");
            before->SetAttendanceContext("access", "device-1", "day-1", "refresh");
            before->SetCommonMode(true);
        });
    }
    auto app = newApp();
    const auto output = printed([&] { app->startup(context_); });
    EXPECT_TRUE(printedInOrder(
        output, {"✅ Profile UUIDs restored from database\n", "✅ Attendance context restored from database\n"}));
    EXPECT_EQ(app->companyUUID(), "company-1");
    EXPECT_EQ(app->branchUUID(), "branch-1");
    EXPECT_TRUE(app->IsCommonMode());
}

TEST_F(AppTest, ASessionSetBeforeTheStartUpRestoreIsNeverOverwrittenByTheStoredOne) {
    {
        auto before = newApp();
        printed([&] {
            before->SetProfileUUIDs("company-a", "branch-a", "employee-a");
            before->SetAttendanceContext("access-a", "device-a", "day-a", "refresh-a");
        });
    }
    auto sync = sync::SyncService::NewSyncService(db_, nullptr, nullptr);
    auto app = std::make_shared<App>(AppServices{.db = db_, .notifier = notifier_, .sync = sync});
    // The page is quicker than the start-up task: another employee's session is set first.
    printed([&] {
        app->SetProfileUUIDs("company-b", "branch-b", "employee-b");
        app->SetAttendanceContext("access-b", "device-b", "day-b", "refresh-b");
    });

    const auto output = printed([&] { app->startup(context_); });

    EXPECT_TRUE(printedInOrder(output, {"ℹ️ Session already set since start - stored profile not restored\n",
                                        "ℹ️ Session already set since start - stored context not restored\n"}));
    const auto context = sync->context();
    EXPECT_EQ((std::vector<std::string>{context.employeeUUID, context.accessToken, context.deviceUUID,
                                        context.dayIdentifier, context.refreshToken}),
              (std::vector<std::string>{"employee-b", "access-b", "device-b", "day-b", "refresh-b"}));
    EXPECT_EQ(app->companyUUID(), "company-b");
}

TEST_F(AppTest, AnotherEmployeeStartsWithoutThePreviousOnesDayAndTokens) {
    auto sync = sync::SyncService::NewSyncService(db_, nullptr, nullptr);
    auto app = std::make_shared<App>(AppServices{.db = db_, .notifier = notifier_, .sync = sync});
    const auto output = printed([&] {
        app->SetProfileUUIDs("company", "branch", "employee-a");
        app->SetAttendanceContext("access-a", "device-a", "day-a", "refresh-a");
        app->SetProfileUUIDs("company", "branch", "employee-a");  // the same employee again keeps the context
        EXPECT_EQ(sync->context().accessToken, "access-a");
        app->SetProfileUUIDs("company", "branch", "employee-b");
    });
    EXPECT_TRUE(
        printedInOrder(output, {"ℹ️ Employee changed - the previous employee's attendance context is cleared\n"}));
    const auto context = sync->context();
    EXPECT_EQ(context.employeeUUID, "employee-b");
    EXPECT_EQ(context.accessToken + context.deviceUUID + context.dayIdentifier + context.refreshToken, "");
    testing::internal::CaptureStdout();
    auto stored = db_->LoadAttendanceContext();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->AccessToken, "");
}

TEST_F(AppTest, AnySessionSetterBeforeTheStartUpRestoreKeepsTheStoredSessionOut) {
    struct Case {
        std::string name;
        std::function<void(App&)> setFirst;
        std::vector<std::string> expected;  // employee, token, device, day of the synchroniser after start-up
    };
    for (const auto& c : std::vector<Case>{
             // The stored token, device and day are A's: B's profile must not pick them up.
             {"another person's profile",
              [](App& app) { app.SetProfileUUIDs("company-b", "branch-b", "employee-b"); },
              {"employee-b", "", "", ""}},
             // The stored profile is A's: B's context must not be paired with it.
             {"a context alone",
              [](App& app) { app.SetAttendanceContext("access-b", "device-b", "day-b", "r"); },
              {"", "access-b", "device-b", "day-b"}},
         }) {
        printed([&] {
            ASSERT_TRUE(db_->SaveProfileUUIDs("company-a", "branch-a", "employee-a"));
            ASSERT_TRUE(db_->SaveAttendanceContext("access-a", "device-a", "day-a", "refresh-a"));
        });
        auto sync = sync::SyncService::NewSyncService(db_, nullptr, nullptr);
        auto app = std::make_shared<App>(AppServices{.db = db_, .notifier = notifier_, .sync = sync});
        printed([&] { c.setFirst(*app); });

        const auto output = printed([&] { app->startup(context_); });

        EXPECT_TRUE(printedInOrder(output, {"ℹ️ Session already set since start - stored profile not restored\n",
                                            "ℹ️ Session already set since start - stored context not restored\n"}))
            << c.name;
        const auto context = sync->context();
        EXPECT_EQ((std::vector<std::string>{context.employeeUUID, context.accessToken, context.deviceUUID,
                                            context.dayIdentifier}),
                  c.expected)
            << c.name;
    }
}

// The page clears the context whenever no day is running (before the clock in, on a break): the person stays signed
// in, and capture comes back with the day.
TEST_F(AppTest, AClearedContextKeepsTheProfileAndCaptureResumesWithTheDay) {
    // Only its gate is looked at: no platform piece is needed.
    auto monitor = std::make_shared<monitor::MonitorService>(monitor::MonitorDependencies{.db = db_});
    auto app = std::make_shared<App>(AppServices{.db = db_, .notifier = notifier_, .monitor = monitor});
    printed([&] {
        app->SetProfileUUIDs("company", "branch", "employee-a");
        monitor->SetDeviceSettings(true, 5);
        app->SetAttendanceContext("", "", "", "");
    });
    EXPECT_FALSE(monitor->captureGate().open);

    printed([&] {
        app->SetAttendanceStatus("Working", "day-a");
        app->SetAttendanceContext("access-a", "device-a", "day-a", "refresh-a");
    });
    EXPECT_TRUE(monitor->captureGate().open);
}

// Records every wait and holds it until the stop, as a real wait of hours would.
class HoldingSleeper : public monitor::Sleeper {
public:
    bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        waits_.push_back(duration);
        changed_.notify_all();
        interruptibleWait(changed_, lock, stop, [] { return false; });
        return false;
    }
    // The waits begun so far, once at least `count` have begun (or after a generous limit).
    std::vector<std::chrono::milliseconds> waitsOnce(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waits_.size() >= count; });
        return waits_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::milliseconds> waits_;
};

TEST_F(AppTest, AnAbsurdCaptureIntervalRestoredAtStartupWaitsADayAtMost) {
    ASSERT_TRUE(db_->SaveDeviceSettings(true, 2147483647));
    ASSERT_TRUE(db_->SaveAttendanceContext("access", "device-1", "day-1", "refresh"));
    auto sleeper = std::make_shared<HoldingSleeper>();
    auto random = std::make_shared<test::FixedRandom>();
    random->hand({29});
    auto monitor = std::make_shared<monitor::MonitorService>(monitor::MonitorDependencies{
        .db = db_,
        .screens = std::make_shared<test::FakeScreens>(),
        .idle = std::make_shared<test::FakeIdle>(),
        .foreground = std::make_shared<test::FakeForeground>(),
        .inputHook = std::make_shared<test::FakeInputHook>(),
        .sleeper = sleeper,
        .random = random,
    });
    auto app = std::make_shared<App>(AppServices{.db = db_, .notifier = notifier_, .monitor = monitor});
    const auto output = printed([&] {
        app->startup(context_);
        // The sampler's tick and the capture loop's first wait: the loop waits instead of capturing at once.
        const auto waits = sleeper->waitsOnce(2);
        EXPECT_EQ(std::count(waits.begin(), waits.end(), std::chrono::milliseconds(86'429'000)), 1)
            << waits.size() << " waits";
        monitor->Stop();
    });
    EXPECT_NE(output.find("(Interval: 1440 min)"), std::string::npos) << output;
    EXPECT_EQ(monitor->GetCaptureInterval(), 2147483647) << "the setting is kept as the server sent it";
    auto stored = db_->LoadDeviceSettings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->CaptureInterval, 2147483647);
}

// A monitor whose loops wait on `sleeper` and whose hook is `hook`.
std::shared_ptr<monitor::MonitorService> heldMonitor(std::shared_ptr<store::Database> db,
                                                     std::shared_ptr<HoldingSleeper> sleeper,
                                                     std::shared_ptr<test::FakeInputHook> hook) {
    return std::make_shared<monitor::MonitorService>(monitor::MonitorDependencies{
        .db = std::move(db),
        .screens = std::make_shared<test::FakeScreens>(),
        .idle = std::make_shared<test::FakeIdle>(),
        .foreground = std::make_shared<test::FakeForeground>(),
        .inputHook = std::move(hook),
        .sleeper = std::move(sleeper),
    });
}

TEST_F(AppTest, StopForEndStopsTheRunningWorkClosesTheStoreAndLetsTheShellEndUnasked) {
    auto sleeper = std::make_shared<HoldingSleeper>();
    auto hook = std::make_shared<test::FakeInputHook>();
    auto sync = sync::SyncService::NewSyncService(db_, nullptr, nullptr);
    auto app = std::make_shared<App>(
        AppServices{.db = db_, .notifier = notifier_, .monitor = heldMonitor(db_, sleeper, hook), .sync = sync});
    const auto output = printed([&] {
        app->startup(context_);
        // The sampler and the capture loop are waiting.
        ASSERT_EQ(sleeper->waitsOnce(2).size(), 2u);
        app->stopForEnd();
    });
    EXPECT_TRUE(printedInOrder(output, {"🛑 Stopping capture and sync before the end\n", "✅ [DB] Store closed\n"}));
    EXPECT_EQ(hook->stops, 1);
    const auto refused = db_->LoadCommonMode();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("the store is closed"), std::string::npos);
    EXPECT_FALSE(app->beforeClose(context_)) << "no confirmation is asked any more";
    EXPECT_TRUE(context_.events.empty());
}

TEST_F(AppTest, AStartupThatComesAfterStopForEndStartsNothing) {
    auto sleeper = std::make_shared<HoldingSleeper>();
    auto hook = std::make_shared<test::FakeInputHook>();
    auto app = std::make_shared<App>(
        AppServices{.db = db_, .notifier = notifier_, .monitor = heldMonitor(db_, sleeper, hook)});
    printed([&] {
        app->stopForEnd();
        app->startup(context_);
    });
    EXPECT_EQ(hook->starts, 0);
    EXPECT_TRUE(sleeper->waitsOnce(0).empty());
}

TEST_F(AppTest, StartupReportsStoreFailuresAndGoesOn) {
    for (const auto* table : {"profile_settings", "attendance_context", "device_settings", "common_mode"}) {
        ASSERT_TRUE(db_->exec(std::string("DROP TABLE ") + table));
    }
    auto app = newApp();
    const auto output = printed([&] { app->startup(context_); });
    EXPECT_TRUE(
        printedInOrder(output, {"⚠️ Failed to load profile UUIDs: ", "⚠️ Failed to load attendance context: ",
                                "⚠️ Failed to load device settings: ", "⚠️ Failed to load common mode state: ",
                                "⚠️ AWS service not available - screenshot uploads disabled\n"}));
    EXPECT_EQ(notifier_->shown.size(), 1u);
}

TEST_F(AppTest, CloseIsConfirmedOncePerRequestUntilQuitApp) {
    auto app = newApp();
    printed([&] { app->startup(context_); });
    EXPECT_TRUE(app->beforeClose(context_));
    EXPECT_TRUE(app->beforeClose(context_));
    EXPECT_EQ(context_.events, (std::vector<std::string>{"close:confirmation [null]", "close:confirmation [null]"}));

    app->QuitApp();
    EXPECT_EQ(context_.actions, std::vector<std::string>{"quit"});
    EXPECT_FALSE(app->beforeClose(context_));
    EXPECT_EQ(context_.events.size(), 2u);
}

TEST_F(AppTest, WindowMethodsGoToTheShell) {
    auto app = newApp();
    app->MinimizeToTray();  // before startup there is no shell to ask
    printed([&] { app->startup(context_); });
    app->MinimizeToTray();
    app->RestoreFromTray();
    EXPECT_EQ(context_.actions, (std::vector<std::string>{"minimize", "show"}));
    EXPECT_EQ(app->Greet("Ada"), "Hello Ada, It's show time!");
}

TEST_F(AppTest, LogErrorAppendsLinesToAPrivateFileInTheDataFolder) {
    // Not in the working directory, which for a program started from the menu is the home folder or a system folder.
    test::ScopedWorkingDirectory inHome(home_.path());
    const mode_t previous = ::umask(0);
    auto app = newApp();
    const auto output = printed([&] {
        app->LogError("first");
        app->LogError("second: with details");
    });
    ::umask(previous);
    EXPECT_EQ(output, "[FRONTEND ERROR] first\n[FRONTEND ERROR] second: with details\n");
    const auto log = home_.dataFolder() / "frontend_error.log";
    EXPECT_EQ(readFile(log), "first\nsecond: with details\n");
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "frontend_error.log"));
}

TEST_F(AppTest, LogErrorWhereNoFileCanBeCreatedOnlyPrints) {
    const auto folder = home_.path() / "gone";
    auto app = std::make_shared<App>(
        AppServices{.db = db_, .notifier = notifier_, .frontendErrorLog = folder / "frontend_error.log"});
    EXPECT_EQ(printed([&] { app->LogError("lost"); }), "[FRONTEND ERROR] lost\n");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(AppTest, ProfileLinesCutEachIdentifierToEightCharacters) {
    struct Case {
        std::string company, branch, employee, line;
    };
    for (const auto& c : std::vector<Case>{
             {"0f8fad5b-d9cb-469f-a165-70867728950e", "7c9e6679-7425-40de-944b-e07fc1f90ae7", "abc",
              "✅ Profile UUIDs set and saved - Company: 0f8fad5b, Branch: 7c9e6679, Employee: abc\n"},
             {"c", "b", "", "✅ Profile UUIDs set and saved - Company: c, Branch: b, Employee: \n"},
         }) {
        auto app = newApp();
        const auto output = printed([&] { app->SetProfileUUIDs(c.company, c.branch, c.employee); });
        EXPECT_TRUE(printedInOrder(output, {c.line}));
        EXPECT_EQ(app->companyUUID(), c.company);
        EXPECT_EQ(app->branchUUID(), c.branch);
        auto stored = db_->LoadProfileUUIDs();
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ((*stored)->EmployeeUUID, c.employee);
    }
}

TEST_F(AppTest, AttendanceContextLineShowsNoToken) {
    auto app = newApp();
    const std::string day = "day-2026-03-05-branch-7c9e6679";
    const auto output =
        printed([&] { app->SetAttendanceContext("access-secret", "7c9e6679-7425-40de", day, "refresh-secret"); });
    EXPECT_TRUE(printedInOrder(output, {"✅ Attendance context set - Device: 7c9e6679, Day: day-2026-03-05-branc\n"}));
    EXPECT_EQ(output.find("secret"), std::string::npos) << output;
    auto stored = db_->LoadAttendanceContext();
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->AccessToken, "access-secret");

    printed([&] { app->SetAttendanceContext("", "", "", ""); });
    stored = db_->LoadAttendanceContext();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(!*stored || (*stored)->DayIdentifier.empty());
}

TEST_F(AppTest, FailedStoreWritesArePrintedAndTheSessionStillChanges) {
    for (const auto* table : {"profile_settings", "attendance_context", "common_mode"}) {
        ASSERT_TRUE(db_->exec(std::string("DROP TABLE ") + table));
    }
    auto app = newApp();
    const auto output = printed([&] {
        app->SetProfileUUIDs("company", "branch", "employee");
        app->SetAttendanceContext("a", "d", "day", "r");
        app->SetCommonMode(true);
    });
    EXPECT_TRUE(printedInOrder(
        output, {"❌ Failed to save profile UUIDs to database: ", "✅ Profile UUIDs set and saved - Company: company",
                 "❌ Failed to save attendance context: ", "✅ Attendance context set - Device: d, Day: day\n",
                 "⚠️ Failed to save common mode state: ", "✅ [MODE] Common mode enabled\n"}));
    EXPECT_EQ(app->companyUUID(), "company");
    EXPECT_TRUE(app->IsCommonMode());
}

TEST_F(AppTest, CompanyAndCommonModeSetters) {
    auto app = newApp();
    EXPECT_EQ(printed([&] { app->SetCompanyUUID("0f8fad5b-d9cb-469f-a165-70867728950e"); }),
              "✅ CompanyUUID set to: 0f8fad5b-d9cb-469f-a165-70867728950e\n");
    EXPECT_EQ(app->companyUUID(), "0f8fad5b-d9cb-469f-a165-70867728950e");
    for (const bool enabled : {true, false}) {
        const auto output = printed([&] { app->SetCommonMode(enabled); });
        EXPECT_TRUE(
            printedInOrder(output, {enabled ? "✅ [MODE] Common mode enabled\n" : "✅ [MODE] Common mode disabled\n"}));
        EXPECT_EQ(app->IsCommonMode(), enabled);
        auto stored = db_->LoadCommonMode();
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, enabled);
    }
}

TEST_F(AppTest, RecentActivitiesAreTheNewestTwentyCompleteRows) {
    auto app = newApp();
    auto empty = app->GetRecentActivities();
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_TRUE(empty->empty());

    for (int minute = 0; minute < 25; ++minute) {
        char timestamp[64];
        std::snprintf(timestamp, sizeof timestamp, "2026-03-05 08:%02d:00 +0000 UTC", minute);
        // The newest row lacks its title: rows with NULL in a read column are left out.
        const store::SqlValue title =
            minute == 24 ? store::SqlValue(nullptr) : store::SqlValue("title " + std::to_string(minute));
        ASSERT_TRUE(db_->exec(
            "INSERT INTO activities (timestamp, app_title, idle_time, mouse_clicks, key_presses, app_usage, "
            "screenshot_url, is_uploaded, upload_status) VALUES (?, ?, 3, 4, 5, '{\"a\":1}', 'u', 1, 'success')",
            {std::string(timestamp), title}));
    }
    auto recent = app->GetRecentActivities();
    ASSERT_TRUE(recent) << recent.error().message();
    ASSERT_EQ(recent->size(), 19u);
    EXPECT_EQ(recent->front().AppTitle, "title 23");
    EXPECT_EQ(recent->back().AppTitle, "title 5");
    const auto& row = recent->front();
    EXPECT_EQ(formatRfc3339(row.Timestamp), "2026-03-05T08:23:00Z");
    EXPECT_EQ(row.IdleTime, 3);
    EXPECT_EQ(row.MouseClicks, 4);
    EXPECT_EQ(row.KeyPresses, 5);
    EXPECT_EQ(row.AppUsage, "{\"a\":1}");
    EXPECT_EQ(row.ScreenshotURL, "u");
    EXPECT_TRUE(row.IsUploaded);
    EXPECT_EQ(row.UploadStatus, "success");
    EXPECT_FALSE(row.CapturedAt.has_value());
}

// On a shared PC the list shows the signed-in employee's rows only; rows of earlier releases carry no owner.
TEST_F(AppTest, RecentActivitiesAreThoseOfTheSignedInEmployee) {
    struct Owner {
        store::SqlValue company, branch, employee;
        std::string title;
    };
    const std::vector<Owner> owners = {
        {"company-a", "branch-a", "employee-a", "A's row"},
        {"company-a", "branch-a", "employee-b", "B's row"},
        {"company-b", "branch-a", "employee-a", "the same employee id in another company"},
        {nullptr, nullptr, nullptr, "an unstamped row"},
    };
    for (std::size_t i = 0; i < owners.size(); ++i) {
        ASSERT_TRUE(
            db_->exec("INSERT INTO activities (timestamp, app_title, idle_time, mouse_clicks, key_presses, app_usage, "
                      "screenshot_url, is_uploaded, upload_status, company_uuid, branch_uuid, employee_uuid) "
                      "VALUES (?, ?, 0, 0, 0, '{}', '', 0, 'pending', ?, ?, ?)",
                      {"2026-03-05 08:0" + std::to_string(i) + ":00 +0000 UTC", owners[i].title, owners[i].company,
                       owners[i].branch, owners[i].employee}));
    }
    const auto titles = [](const std::vector<store::Activity>& rows) {
        std::vector<std::string> result;
        for (const auto& row : rows) result.push_back(row.AppTitle);
        return result;
    };
    auto app = newApp();
    printed([&] { app->SetProfileUUIDs("company-a", "branch-a", "employee-a"); });
    auto recent = app->GetRecentActivities();
    ASSERT_TRUE(recent) << recent.error().message();
    EXPECT_EQ(titles(*recent), (std::vector<std::string>{"an unstamped row", "A's row"}));

    printed([&] { app->SetProfileUUIDs("company-a", "branch-a", "employee-b"); });
    recent = app->GetRecentActivities();
    ASSERT_TRUE(recent) << recent.error().message();
    EXPECT_EQ(titles(*recent), (std::vector<std::string>{"an unstamped row", "B's row"}));
}

TEST_F(AppTest, ScreenshotsAreReadOnlyFromTheScreenshotFolder) {
    const auto folder = home_.dataFolder() / "screenshots";
    std::filesystem::create_directories(folder / "sub");
    writeFile(folder / "empty.png", "");
    writeFile(folder / "sub" / "three.png", "abc");
    writeFile(home_.path() / "secret.txt", "secret");
    std::filesystem::create_symlink(home_.path() / "secret.txt", folder / "link-out.png");
    std::filesystem::create_symlink(folder / "sub" / "three.png", folder / "link-in.png");
    auto app = newApp();

    struct Case {
        std::string path;
        std::string result;  // empty when the read must fail
        std::string error;   // a part of the error text
    };
    for (const auto& c : std::vector<Case>{
             {(folder / "empty.png").string(), "data:image/png;base64,", ""},
             {(folder / "sub" / "three.png").string(), "data:image/png;base64,YWJj", ""},
             {(folder / "link-in.png").string(), "data:image/png;base64,YWJj", ""},
             {(folder / "missing.png").string(), "", "No such file or directory"},
             {(home_.path() / "secret.txt").string(), "", "not in the screenshot folder"},
             {(folder / "link-out.png").string(), "", "not in the screenshot folder"},
             {(folder / "sub" / ".." / "empty.png").string(), "", "must not contain '..'"},
             {(folder / "sub").string(), "", "not a regular file"},
             {folder.string(), "", "not in the screenshot folder"},
         }) {
        auto read = app->ReadScreenshotAsBase64(c.path);
        if (c.result.empty()) {
            ASSERT_FALSE(read) << c.path;
            EXPECT_NE(read.error().message().find(c.error), std::string::npos) << read.error().message();
        } else {
            ASSERT_TRUE(read) << c.path << ": " << read.error().message();
            EXPECT_EQ(*read, c.result);
        }
    }
}

}  // namespace
}  // namespace qv
