#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "imaging/png_codec.h"
#include "monitor/monitor_fixture.h"

namespace qv::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// 2026-03-05 08:15:02 UTC, the fixture clock's whole second.
constexpr std::int64_t kCaptureSeconds = 1772698502;

imaging::RgbaImage solid(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    imaging::RgbaImage image(width, height);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = red;
        image.pixels[i + 1] = green;
        image.pixels[i + 2] = blue;
        image.pixels[i + 3] = 0xFF;
    }
    return image;
}

const std::vector<std::string> kCapturedEvents = {"screenshot:capturing true", R"(screenshot:status "Active")",
                                                  "screenshot:capturing false"};
const std::vector<std::string> kFailedEvents = {"screenshot:capturing true", R"(screenshot:status "Failed")",
                                                "screenshot:capturing false"};

class CaptureCycle : public MonitorTest {
protected:
    struct StoredRow {
        std::string timestamp, capturedAt, appTitle, appUsage, screenshotUrl, screenPaths, day, status;
        std::int64_t idle = 0, clicks = 0, keys = 0, synced = 0, uploaded = 0;
        bool appNameNull = false;
    };

    std::vector<StoredRow> rows() {
        std::vector<StoredRow> result;
        auto connection = db_->Conn();
        EXPECT_TRUE(connection.ok());
        const auto status =
            (*connection)
                ->query(
                    "SELECT timestamp, captured_at, app_title, app_usage, screenshot_url, screen_paths, "
                    "day_identifier, "
                    "upload_status, idle_time, mouse_clicks, key_presses, api_synced, is_uploaded, app_name IS NULL "
                    "FROM activities ORDER BY id",
                    {}, [&](const store::Row& row) {
                        StoredRow r;
                        r.timestamp = *row.text(0);
                        r.capturedAt = *row.text(1);
                        r.appTitle = *row.text(2);
                        r.appUsage = *row.text(3);
                        r.screenshotUrl = *row.text(4);
                        r.screenPaths = *row.text(5);
                        r.day = *row.text(6);
                        r.status = *row.text(7);
                        r.idle = *row.integer(8);
                        r.clicks = *row.integer(9);
                        r.keys = *row.integer(10);
                        r.synced = *row.integer(11);
                        r.uploaded = *row.integer(12);
                        r.appNameNull = *row.flag(13);
                        result.push_back(r);
                        return Status{};
                    });
        EXPECT_TRUE(status.ok()) << status.error().message();
        return result;
    }

    std::filesystem::path shot(int display) const {
        return home_.dataFolder() / "screenshots" /
               ("shot_" + std::to_string(kCaptureSeconds) + "_display_" + std::to_string(display) + ".png");
    }

    // Counts and usage as the input counter and the sampler would have gathered them.
    void gatherActivity(std::vector<std::string> titles, std::vector<std::uint8_t> inputs) {
        inputHook_->script = std::move(inputs);
        {
            std::jthread counter([&](std::stop_token stop) { monitor().startHook(stop); });
            const auto expected = std::count(inputHook_->script.begin(), inputHook_->script.end(), 4) +
                                  std::count(inputHook_->script.begin(), inputHook_->script.end(), 7);
            for (int spins = 0; spins < 1'000'000; ++spins) {
                const auto counts = monitor().inputCounts();
                if (counts.keyPresses + counts.mouseClicks == expected) break;
                std::this_thread::yield();
            }
        }
        sleeper_->waits.clear();
        sleeper_->onWait = [&](int tick, auto) {
            if (tick == static_cast<int>(titles.size())) return false;
            foreground_->set(titles[tick]);
            return true;
        };
        monitor().trackApps(std::stop_source().get_token());
    }
};

TEST_F(CaptureCycle, TwoDisplaysBecomeTwoPrivateFilesAndOnePendingRow) {
    openGate("0123456789abcdefghij-day");
    screens_->displays = {solid(64, 48, 255, 0, 0), solid(32, 16, 0, 0, 255)};
    idle_->idle = 12'900ms;
    foreground_->set("Report.docx - Word");
    gatherActivity(
        {"b \"quoted\"", "Äpfel", "b \"quoted\"", "", "Zeta", std::string(monitor::kUnavailableTitle), "bad \xFF byte"},
        {4, 4, 7, 3, 5, 6, 8, 9, 10, 11, 1, 2, 7, 4});
    foreground_->set("Report.docx - Word");
    takeEvents();

    const std::string output = printed([&] { monitor().CaptureActivity(); });

    EXPECT_EQ(takeEvents(), kCapturedEvents);
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    const auto& row = stored[0];
    EXPECT_EQ(row.timestamp, "2026-03-05 08:15:02.25 +0000 UTC");
    EXPECT_EQ(row.capturedAt, "2026-03-05 08:15:02.25 +0000 UTC");
    EXPECT_EQ(row.appTitle, "Report.docx - Word");
    EXPECT_EQ(row.idle, 12);
    EXPECT_EQ(row.clicks, 2);
    EXPECT_EQ(row.keys, 3);
    // Keys in byte order; a byte that is not UTF-8 becomes U+FFFD instead of failing the row.
    EXPECT_EQ(row.appUsage, R"({"Zeta":2,"b \"quoted\"":4,"bad � byte":2,"Äpfel":2})");
    EXPECT_EQ(row.screenshotUrl, shot(0).string());
    EXPECT_EQ(row.screenPaths, "[\"" + shot(0).string() + "\",\"" + shot(1).string() + "\"]");
    EXPECT_EQ(row.day, "0123456789abcdefghij-day");
    EXPECT_EQ(row.status, "pending");
    EXPECT_EQ(row.synced, 0);
    EXPECT_EQ(row.uploaded, 0);
    EXPECT_TRUE(row.appNameNull);

    for (const auto& [display, width, height, red] : {std::tuple{0, 64, 48, 255}, std::tuple{1, 32, 16, 0}}) {
        auto image = imaging::decodePngFile(shot(display));
        ASSERT_TRUE(image.ok()) << image.error().message();
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        EXPECT_EQ(image->pixels, screens_->displays[display]->pixels);
        EXPECT_EQ(image->pixels[0], red);
        struct stat info {};
        ASSERT_EQ(::stat(shot(display).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    struct stat folder {};
    ASSERT_EQ(::stat((home_.dataFolder() / "screenshots").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    EXPECT_EQ(output,
              "📸 [CAPTURE] Screenshot capture started at 2026-03-05 08:15:02\n"
              "📸 [CAPTURE] Display 0 captured: " +
                  shot(0).string() +
                  "\n"
                  "📸 [CAPTURE] Display 1 captured: " +
                  shot(1).string() +
                  "\n"
                  "💾 [DB] Activity saved - ID: 1, UploadStatus: pending, Screens: 2, Day: 0123456789abcdefghij, "
                  "CapturedAt: 08:15:02\n"
                  "✅ [CAPTURE] 2 screenshot(s) saved (App: Report.docx - Word, Idle: 12s, Day: "
                  "0123456789abcdefghij)\n");
    EXPECT_EQ(monitor().inputCounts().keyPresses, 0);
}

TEST_F(CaptureCycle, RowsAreStampedWithTheEmployeeSignedInAtCaptureTime) {
    openGate();
    screens_->displays = {solid(4, 4, 1, 2, 3)};
    monitor().SetProfileUUIDs("company-a", "branch-a", "employee-a");
    printed([&] { monitor().CaptureActivity(); });
    monitor().SetProfileUUIDs("company-b", "branch-b", "employee-b");
    printed([&] { monitor().CaptureActivity(); });

    const auto owners = queryTexts(
        *db_, "SELECT company_uuid || '/' || branch_uuid || '/' || employee_uuid FROM activities ORDER BY id");
    EXPECT_EQ(owners, (std::vector<std::string>{"company-a/branch-a/employee-a", "company-b/branch-b/employee-b"}));
}

TEST_F(CaptureCycle, ADayOrEmployeeThatEndsAfterTheGateGivesNoRow) {
    struct Case {
        std::string name;
        std::function<void()> end;
        std::string line;
        std::int64_t keysLeft, clicksLeft;  // the day's end keeps the period; the employee's end drops it
    };
    for (const auto& c : std::vector<Case>{
             {"clock-out", [&] { monitor().SetDayIdentifier(""); },
              "⏭️ [CAPTURE] Skipping screenshot - no active attendance (day_identifier not set)\n", 2, 1},
             // A row stamped with nobody would be taken for anyone's.
             {"sign-out", [&] { monitor().SetProfileUUIDs("", "", ""); },
              "⏭️ [CAPTURE] Skipping screenshot - no signed-in employee (profile not set)\n", 0, 0},
         }) {
        openGate();
        screens_->displays = {solid(4, 4, 1, 2, 3)};
        gatherActivity({}, {4, 4, 7});
        takeEvents();
        // It lands while the attempt reads the window title, after the gate let it through.
        foreground_->onRead = c.end;

        const std::string output = printed([&] { monitor().CaptureActivity(); });
        foreground_->onRead = nullptr;

        EXPECT_EQ(takeEvents(),
                  (std::vector<std::string>{"screenshot:capturing true", R"(screenshot:status "Disabled")",
                                            "screenshot:capturing false"}))
            << c.name;
        EXPECT_TRUE(rows().empty()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(shot(0))) << c.name;
        EXPECT_TRUE(output.ends_with(c.line)) << c.name << ": " << output;
        EXPECT_EQ(monitor().inputCounts().keyPresses, c.keysLeft) << c.name;
        EXPECT_EQ(monitor().inputCounts().mouseClicks, c.clicksLeft) << c.name;
    }
}

TEST_F(CaptureCycle, FailedDisplaysAreLeftOutAndTheRestIsSaved) {
    openGate("day-7");
    imaging::RgbaImage broken(10, 10);
    broken.pixels.resize(7);  // the encoder refuses it
    screens_->displays = {Error("no such monitor"), solid(8, 8, 1, 2, 3), broken, solid(4, 4, 9, 9, 9)};
    foreground_->set("");
    idle_->idle = Error("no idle counter");

    const std::string output = printed([&] { monitor().CaptureActivity(); });

    EXPECT_EQ(takeEvents(), kCapturedEvents);
    EXPECT_THAT(output, HasSubstr("⚠️ [CAPTURE] Failed to capture display 0: no such monitor\n"));
    EXPECT_THAT(output, HasSubstr("⚠️ [CAPTURE] Failed to save display 2: png encode: "));
    EXPECT_THAT(output, HasSubstr("(App: [Dev Mode - Window Title Unavailable], Idle: 0s, Day: day-7)\n"));
    EXPECT_FALSE(std::filesystem::exists(shot(0)));
    EXPECT_FALSE(std::filesystem::exists(shot(2)));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].screenshotUrl, "");
    EXPECT_EQ(stored[0].screenPaths, "[\"" + shot(1).string() + "\",\"" + shot(3).string() + "\"]");
    EXPECT_EQ(stored[0].appTitle, monitor::kUnavailableTitle);
    EXPECT_EQ(stored[0].idle, 0);
    EXPECT_EQ(stored[0].appUsage, "{}");
}

TEST_F(CaptureCycle, AFailedAttemptStillConsumesTheCountsAndTheUsage) {
    struct Case {
        std::string name;
        std::function<void()> breakIt;
        std::string line;
    };
    for (const auto& c : std::vector<Case>{
             {"no display", [&] { screens_->displays.clear(); },
              "⚠️ [CAPTURE] Screenshot capture failed: no active displays found\n"},
             {"every display fails",
              [&] {
                  screens_->displays = {Error("gone"), Error("gone too")};
              },
              "⚠️ [CAPTURE] Screenshot capture failed: no screen paths\n"},
             {"folder cannot hold files",
              [&] {
                  std::filesystem::create_directories(home_.dataFolder());
                  writeFile(home_.dataFolder() / "screenshots", "a file, not a folder");
                  screens_->displays = {solid(4, 4, 0, 0, 0)};
              },
              "⚠️ [CAPTURE] Screenshot capture failed: no screen paths\n"},
         }) {
        std::filesystem::remove_all(home_.dataFolder() / "screenshots");
        openGate();
        gatherActivity({"Editor"}, {4, 7});
        c.breakIt();
        takeEvents();
        const std::string output = printed([&] { monitor().CaptureActivity(); });
        EXPECT_EQ(takeEvents(), kFailedEvents) << c.name;
        EXPECT_TRUE(output.ends_with(c.line)) << c.name << ": " << output;
        EXPECT_TRUE(rows().empty()) << c.name;
        std::filesystem::remove_all(home_.dataFolder() / "screenshots");

        screens_->displays = {solid(4, 4, 0, 0, 0)};
        printed([&] { monitor().CaptureActivity(); });
        const auto stored = rows();
        ASSERT_EQ(stored.size(), 1u) << c.name;
        EXPECT_EQ(stored[0].clicks, 0) << c.name;
        EXPECT_EQ(stored[0].keys, 0) << c.name;
        EXPECT_EQ(stored[0].appUsage, "{}") << c.name;
        ASSERT_TRUE(db_->exec("DELETE FROM activities").ok());
    }
}

TEST_F(CaptureCycle, ScreensThatCannotBeCapturedAtAllCloseTheGateOnceAndKeepThePeriod) {
    openGate();
    gatherActivity({"Editor"}, {4, 7, 7});
    screens_->displays.clear();
    screens_->unavailable = "the user did not allow sharing the screen";
    takeEvents();
    const auto gatesBefore = gates_.size();
    const std::string first = printed([&] { monitor().CaptureActivity(); });
    const std::string second = printed([&] { monitor().CaptureActivity(); });

    const std::string line =
        "⚠️ [CAPTURE] Screen capture unavailable - no screenshots are taken: the user did not allow sharing the "
        "screen\n";
    EXPECT_TRUE(first.ends_with(line)) << first;
    EXPECT_EQ(second.find("unavailable"), std::string::npos) << second;
    const std::vector<std::string> unavailableEvents = {
        "screenshot:capturing true", R"x(screenshot:status "Disabled (screen capture unavailable)")x",
        "screenshot:capturing false"};
    EXPECT_EQ(takeEvents(),
              (std::vector<std::string>{unavailableEvents[0], unavailableEvents[1], unavailableEvents[2],
                                        unavailableEvents[0], unavailableEvents[1], unavailableEvents[2]}));
    ASSERT_EQ(gates_.size(), gatesBefore + 1);
    EXPECT_FALSE(gates_.back().open);
    EXPECT_EQ(gates_.back().reason, "screen capture is unavailable: the user did not allow sharing the screen");
    EXPECT_EQ(monitor().screenCaptureUnavailable(), "the user did not allow sharing the screen");
    EXPECT_TRUE(rows().empty());

    // Shared again: one line, the gate opens, and the row carries what was gathered meanwhile.
    screens_->unavailable.clear();
    screens_->displays = {solid(4, 4, 0, 0, 0)};
    const std::string resumed = printed([&] { monitor().CaptureActivity(); });
    EXPECT_NE(resumed.find("✅ [CAPTURE] Screen capture available again\n"), std::string::npos) << resumed;
    EXPECT_TRUE(gates_.back().open);
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].keys, 1);
    EXPECT_EQ(stored[0].clicks, 2);
    EXPECT_EQ(stored[0].appUsage, R"({"Editor":2})");
}

TEST_F(CaptureCycle, FileThatCannotBeCreatedIsReportedWithItsPath) {
    openGate();
    std::filesystem::create_directories(home_.dataFolder());
    writeFile(home_.dataFolder() / "screenshots", "");
    screens_->displays = {solid(4, 4, 0, 0, 0)};
    const std::string output = printed([&] { monitor().CaptureActivity(); });
    EXPECT_THAT(output, HasSubstr("⚠️ [CAPTURE] Failed to create file for display 0: open " + shot(0).string() +
                                  ".partial: Not a directory\n"));
}

TEST_F(CaptureCycle, ARowThatCannotBeWrittenLeavesNoFileTellsThePageAndKeepsTheTotals) {
    // The pooled connection the capture will use waits only briefly for a lock.
    const auto setOnPooledConnection = [&](const std::string& pragma) {
        auto connection = db_->Conn();
        ASSERT_TRUE(connection.ok());
        ASSERT_TRUE((*connection)->exec(pragma).ok()) << pragma;
    };
    std::unique_ptr<store::Connection> otherWriter;
    struct Case {
        std::string name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        std::string reason;
    };
    for (const auto& c : std::vector<Case>{
             {"locked longer than the busy wait",
              [&] {
                  setOnPooledConnection("PRAGMA busy_timeout=20");
                  auto opened = store::Connection::open(db_->file(), 0ms);
                  ASSERT_TRUE(opened.ok());
                  otherWriter = std::move(*opened);
                  ASSERT_TRUE(otherWriter->exec("BEGIN EXCLUSIVE").ok());
              },
              [&] {
                  ASSERT_TRUE(otherWriter->exec("ROLLBACK").ok());
                  otherWriter.reset();
                  setOnPooledConnection("PRAGMA busy_timeout=5000");
              },
              "database is locked"},
             {"store full",
              [&] {
                  // Without free pages left by earlier rows, the store cannot grow by one.
                  setOnPooledConnection("VACUUM");
                  const auto pages = queryTexts(*db_, "SELECT page_count FROM pragma_page_count()");
                  ASSERT_EQ(pages.size(), 1u);
                  setOnPooledConnection("PRAGMA max_page_count=" + pages[0]);
              },
              [&] { setOnPooledConnection("PRAGMA max_page_count=1073741823"); }, "database or disk is full"},
             {"a file cannot take its name", [&] { std::filesystem::create_directories(shot(1) / "occupied"); },
              [&] { std::filesystem::remove_all(shot(1)); }, "rename " + shot(1).string() + ".partial: "},
         }) {
        openGate();
        screens_->displays = {solid(4, 4, 0, 0, 0), solid(4, 4, 9, 9, 9)};
        // Large enough to need pages of its own.
        gatherActivity({std::string(20'000, 't')}, {4, 7, 7});
        c.breakIt();
        takeEvents();

        const std::string output = printed([&] { monitor().CaptureActivity(); });

        EXPECT_EQ(takeEvents(), kFailedEvents) << c.name;
        EXPECT_THAT(output, HasSubstr("❌ [DB] Error saving activity: " + c.reason)) << c.name;
        EXPECT_THAT(output, testing::Not(HasSubstr("✅ [CAPTURE]"))) << c.name;
        EXPECT_TRUE(rows().empty()) << c.name;
        for (const auto& entry : std::filesystem::directory_iterator(home_.dataFolder() / "screenshots")) {
            EXPECT_TRUE(std::filesystem::is_directory(entry.path())) << c.name << ": left " << entry.path();
        }

        c.mendIt();
        printed([&] { monitor().CaptureActivity(); });
        const auto stored = rows();
        ASSERT_EQ(stored.size(), 1u) << c.name;
        EXPECT_EQ(stored[0].keys, 1) << c.name << ": the period goes on with the totals of the failed capture";
        EXPECT_EQ(stored[0].clicks, 2) << c.name;
        EXPECT_EQ(stored[0].appUsage, R"({")" + std::string(20'000, 't') + R"(":2})") << c.name;
        EXPECT_TRUE(std::filesystem::exists(shot(0)) && std::filesystem::exists(shot(1))) << c.name;
        ASSERT_TRUE(db_->exec("DELETE FROM activities").ok());
        std::filesystem::remove_all(home_.dataFolder() / "screenshots");
    }
}

TEST_F(CaptureCycle, TotalsEndWithThePersonAndRowsCarryTheirOwnersStamp) {
    struct Case {
        std::string name;
        std::function<void()> changePerson;
        std::string owner;
    };
    for (const auto& c : std::vector<Case>{
             {"another employee", [&] { monitor().SetProfileUUIDs("company-1", "branch-1", "employee-b"); },
              "company-1/branch-1/employee-b"},
             {"the same employee after a sign-out",
              [&] {
                  monitor().SetProfileUUIDs("", "", "");
                  gatherActivity({"Login screen"}, {4, 4});
                  monitor().SetProfileUUIDs("company-1", "branch-1", "employee-1");
              },
              "company-1/branch-1/employee-1"},
         }) {
        openGate();
        screens_->displays = {solid(4, 4, 0, 0, 0)};
        gatherActivity({"Browser (A-private-mail)", "Browser (A-private-mail)"}, {4, 7});
        printed([&] { monitor().CaptureActivity(); });
        gatherActivity({"Browser (A-private-mail)"}, {4, 4, 4, 7});
        c.changePerson();
        gatherActivity({"Spreadsheet"}, {7});
        printed([&] { monitor().CaptureActivity(); });

        const auto rowsSeen =
            queryTexts(*db_,
                       "SELECT company_uuid || '/' || branch_uuid || '/' || employee_uuid || ' ' || key_presses || '/' "
                       "|| mouse_clicks || ' ' || app_usage FROM activities ORDER BY id");
        EXPECT_EQ(rowsSeen,
                  (std::vector<std::string>{R"x(company-1/branch-1/employee-1 1/1 {"Browser (A-private-mail)":4})x",
                                            c.owner + R"( 0/1 {"Spreadsheet":2})"}))
            << c.name;
        ASSERT_TRUE(db_->exec("DELETE FROM activities").ok());
        std::filesystem::remove_all(home_.dataFolder() / "screenshots");
        monitor().SetProfileUUIDs("", "", "");
    }
}

TEST_F(CaptureCycle, SamplerCountsTwoSecondsPerTickOnlyWhileADayIsSet) {
    openGate();
    std::vector<std::string> titles = {"Editor", "Editor", "Mail", "Mail", "Editor"};
    sleeper_->onWait = [&](int tick, auto) {
        if (tick == static_cast<int>(titles.size())) return false;
        foreground_->set(titles[tick]);
        // The day ends before the fourth tick and comes back for the fifth.
        if (tick == 3) printed([&] { monitor().SetDayIdentifier(""); });
        if (tick == 4) printed([&] { monitor().SetDayIdentifier("day-2"); });
        return true;
    };
    monitor().trackApps(std::stop_source().get_token());
    EXPECT_EQ(sleeper_->waits, std::vector<std::chrono::milliseconds>(6, 2000ms));

    screens_->displays = {solid(4, 4, 0, 0, 0)};
    printed([&] { monitor().CaptureActivity(); });
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].appUsage, R"({"Editor":6,"Mail":2})");
}

TEST_F(CaptureCycle, LoopWaitsIntervalPlusJitterAndAnnouncesTheNextCapture) {
    struct Case {
        std::string name;
        std::int64_t interval;
        std::vector<int> jitters;
        std::vector<std::chrono::milliseconds> waits;
    };
    for (const auto& c : std::vector<Case>{
             {"interval 0 reads as 5", 0, {0, 29}, {300s, 329s}},
             {"negative reads as 5", -2, {7}, {307s, 307s}},
             {"one minute", 1, {29, 0}, {89s, 60s}},
             {"any interval beyond a day waits a day", 2147483647, {29, 0}, {86429s, 86400s}},
         }) {
        printed([&] {
            monitor().SetDayIdentifier("day");
            monitor().SetDeviceSettings(true, c.interval);
        });
        random_->hand(c.jitters);
        random_->ranges.clear();
        sleeper_->waits.clear();
        sleeper_->onWait = [](int wait, auto) { return wait < 1; };
        printed([&] { monitor().captureLoop(std::stop_source().get_token()); });
        EXPECT_EQ(sleeper_->waits, c.waits) << c.name;
        EXPECT_EQ(random_->ranges, (std::vector<std::pair<int, int>>(2, {0, 29}))) << c.name;
    }
}

TEST_F(CaptureCycle, LoopAnnouncementSaysWhyCapturesAreDisabled) {
    struct Case {
        std::string name;
        std::function<void(monitor::MonitorService&)> setUp;
        std::string line;
    };
    for (const auto& c : std::vector<Case>{
             {"ready",
              [](auto& m) {
                  m.SetDayIdentifier("day");
                  m.SetDeviceSettings(true, 5);
              },
              "⏰ [MONITOR] Next screenshot in ~305 seconds at 08:20:07 (Interval: 5 min)\n"},
             {"no day", [](auto& m) { m.SetDeviceSettings(true, 5); },
              "⏭️ [MONITOR] Screenshot disabled - No active attendance\n"},
             {"no permission",
              [](auto& m) {
                  m.SetDayIdentifier("day");
                  m.SetDeviceSettings(false, 5);
              },
              "⏭️ [MONITOR] Screenshot disabled - Device does not have capture permission\n"},
             {"common mode and status are not considered",
              [](auto& m) {
                  m.SetAttendanceStatus("Inactive", "");
                  m.SetDayIdentifier("day");
                  m.SetDeviceSettings(true, 5);
                  m.SetCommonMode(true);
              },
              "⏰ [MONITOR] Next screenshot in ~305 seconds at 08:20:07 (Interval: 5 min)\n"},
         }) {
        monitor::MonitorService m(
            monitor::MonitorDependencies{.db = db_, .clock = clock_, .sleeper = sleeper_, .random = random_});
        printed([&] { c.setUp(m); });
        random_->hand({5});
        sleeper_->onWait = [](int, auto) { return false; };
        EXPECT_EQ(printed([&] { m.captureLoop(std::stop_source().get_token()); }), c.line) << c.name;
    }
}

TEST_F(CaptureCycle, IntervalChangeTakesEffectAtTheNextWaitAndCapturesDoNotOverlap) {
    openGate();
    screens_->displays = {solid(4, 4, 0, 0, 0)};
    random_->hand({10});
    std::vector<std::size_t> rowsSeenAtWait;
    sleeper_->onWait = [&](int wait, auto) {
        rowsSeenAtWait.push_back(rows().size());
        if (wait == 0) monitor().SetDeviceSettings(true, 1);
        return wait < 3;
    };
    printed([&] { monitor().captureLoop(std::stop_source().get_token()); });
    EXPECT_EQ(sleeper_->waits, (std::vector<std::chrono::milliseconds>{310s, 70s, 70s, 70s}));
    // Each wait begins after the previous capture has stored its row.
    EXPECT_EQ(rowsSeenAtWait, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST_F(CaptureCycle, StopDuringAWaitEndsTheLoopWithoutAnotherCapture) {
    openGate();
    screens_->displays = {solid(4, 4, 0, 0, 0)};
    std::stop_source stop;
    sleeper_->onWait = [&](int wait, auto) {
        if (wait == 1) stop.request_stop();
        return wait < 1;
    };
    printed([&] { monitor().captureLoop(stop.get_token()); });
    EXPECT_EQ(takeEvents(), kCapturedEvents);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(CaptureCycle, InputCounterCountsKeyDownAndButtonDownOnlyAndStopsItsHook) {
    std::vector<std::uint8_t> events;
    for (int i = 0; i < 3000; ++i) events.push_back(static_cast<std::uint8_t>(1 + i % 11));
    gatherActivity({}, events);
    const auto counts = monitor().inputCounts();
    EXPECT_EQ(counts.keyPresses, 273);   // type 4 every 11 events
    EXPECT_EQ(counts.mouseClicks, 273);  // type 7
    EXPECT_EQ(inputHook_->starts, 1);
    EXPECT_EQ(inputHook_->stops, 1);
}

TEST_F(CaptureCycle, UnavailableHookIsReportedAndNotStopped) {
    inputHook_->startResult = Error("RECORD extension missing");
    const std::string output = printed([&] { monitor().startHook(std::stop_source().get_token()); });
    EXPECT_EQ(output,
              "⚠️ [MONITOR] Input hook unavailable - key presses and clicks are not counted: RECORD extension "
              "missing\n");
    EXPECT_EQ(inputHook_->stops, 0);
}

TEST_F(CaptureCycle, StartRunsTheTasksOnceAndStopEndsThemDuringTheirRealWaits) {
    monitor::MonitorService running(monitor::MonitorDependencies{
        .db = db_, .screens = screens_, .idle = idle_, .foreground = foreground_, .inputHook = inputHook_});
    printed([&] {
        running.SetDayIdentifier("day");
        running.SetDeviceSettings(true, 5);
        running.Start();
        running.Start();
        running.Stop();
    });
    EXPECT_EQ(inputHook_->starts, 1);
    EXPECT_EQ(inputHook_->stops, 1);
    EXPECT_TRUE(rows().empty());
}

TEST(SystemSleeper, AWaitTooLongForTheClockLastsUntilTheStop) {
    auto sleeper = monitor::systemSleeper();
    std::stop_source stop;
    std::atomic<bool> returned{false};
    bool slept = true;
    std::jthread waiter([&] {
        slept = sleeper->sleepFor(std::chrono::milliseconds::max(), stop.get_token());
        returned = true;
    });
    // A deadline that overflows lies in the past: such a wait used to end at once, and its loop spun.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(returned);
    stop.request_stop();
    waiter.join();
    EXPECT_FALSE(slept);
}

}  // namespace
}  // namespace qv::test
