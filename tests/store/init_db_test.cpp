#include <sys/stat.h>

#include <future>
#include <thread>

#include "store/store_fixture.h"

namespace qv::test {
namespace {

std::vector<std::string> columnsOf(store::Database& db, const std::string& table) {
    std::vector<std::string> columns;
    auto connection = db.Conn();
    EXPECT_TRUE(connection);
    EXPECT_TRUE(
        (*connection)->query("SELECT name FROM pragma_table_info('" + table + "')", {}, [&](const store::Row& row) {
            columns.push_back(*row.text(0));
            return Status{};
        }));
    return columns;
}

using InitDB = StoreTest;

TEST_F(InitDB, FirstStartCreatesThePrivateFolderTheFileAndEveryTable) {
    auto db = openStore();
    ASSERT_TRUE(db);
    EXPECT_EQ(initOutput_,
              "✅ [DB] Added column upload_status to activities\n"
              "✅ [DB] Added column day_identifier to activities\n"
              "✅ [DB] Added column api_synced to activities\n"
              "✅ [DB] Added column screen_paths to activities\n"
              "✅ [DB] Added column captured_at to activities\n"
              "✅ [DB] Added column company_uuid to activities\n"
              "✅ [DB] Added column branch_uuid to activities\n"
              "✅ [DB] Added column employee_uuid to activities\n");
    struct stat info {};
    ASSERT_EQ(::stat(home_.dataFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_regular_file(home_.dataFolder() / "qv_app.db"));

    EXPECT_EQ(columnsOf(*db, "activities"),
              (std::vector<std::string>{"id", "timestamp", "app_name", "app_title", "idle_time", "mouse_clicks",
                                        "key_presses", "app_usage", "screenshot_url", "is_uploaded", "upload_status",
                                        "day_identifier", "api_synced", "screen_paths", "captured_at", "company_uuid",
                                        "branch_uuid", "employee_uuid"}));
    EXPECT_EQ(columnsOf(*db, "profile_settings"),
              (std::vector<std::string>{"id", "company_uuid", "branch_uuid", "employee_uuid", "updated_at"}));
    EXPECT_EQ(columnsOf(*db, "attendance_context"),
              (std::vector<std::string>{"id", "access_token", "refresh_token", "device_uuid", "day_identifier",
                                        "updated_at"}));
    EXPECT_EQ(columnsOf(*db, "device_settings"),
              (std::vector<std::string>{"id", "capture_screenshot", "capture_interval", "updated_at"}));
    EXPECT_EQ(columnsOf(*db, "common_mode"), (std::vector<std::string>{"id", "is_enabled", "updated_at"}));

    auto connection = db->Conn();
    std::string journal;
    ASSERT_TRUE((*connection)->query("PRAGMA journal_mode", {}, [&](const store::Row& row) {
        journal = *row.text(0);
        return Status{};
    }));
    EXPECT_EQ(journal, "wal");
    // The single-row tables hold only row 1.
    EXPECT_FALSE((*connection)->exec("INSERT INTO common_mode (id, is_enabled) VALUES (2, 1)"));
}

TEST_F(InitDB, SecondStartChangesNothing) {
    ASSERT_TRUE(openStore());
    ASSERT_TRUE(openStore());
    EXPECT_EQ(initOutput_, "");
}

TEST_F(InitDB, OldReleaseFileIsMigratedAndItsRowsReadPending) {
    std::filesystem::create_directories(home_.dataFolder());
    {
        auto old = store::Connection::open(home_.dataFolder() / "qv_app.db", std::chrono::milliseconds(0));
        ASSERT_TRUE(old);
        for (const char* sql : {
                 "CREATE TABLE activities (id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp DATETIME DEFAULT "
                 "CURRENT_TIMESTAMP, app_name TEXT, app_title TEXT, idle_time INTEGER, screenshot_url TEXT, "
                 "is_uploaded BOOLEAN DEFAULT 0)",
                 "INSERT INTO activities (app_title, idle_time) VALUES ('Editor', 3), ('Browser', 0)",
                 "CREATE TABLE attendance_context (id INTEGER PRIMARY KEY CHECK (id = 1), access_token TEXT, "
                 "device_uuid TEXT, day_identifier TEXT, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP)",
                 "INSERT INTO attendance_context (id, access_token, device_uuid, day_identifier) "
                 "VALUES (1, 'plain-old-token', 'device-1', 'day-1')",
             }) {
            ASSERT_TRUE((*old)->exec(sql)) << sql;
        }
    }
    auto db = openStore();
    ASSERT_TRUE(db);
    EXPECT_EQ(initOutput_,
              "✅ [DB] Added column mouse_clicks to activities\n"
              "✅ [DB] Added column key_presses to activities\n"
              "✅ [DB] Added column app_usage to activities\n"
              "✅ [DB] Added column upload_status to activities\n"
              "✅ [DB] Added column day_identifier to activities\n"
              "✅ [DB] Added column api_synced to activities\n"
              "✅ [DB] Added column screen_paths to activities\n"
              "✅ [DB] Added column captured_at to activities\n"
              "✅ [DB] Added column company_uuid to activities\n"
              "✅ [DB] Added column branch_uuid to activities\n"
              "✅ [DB] Added column employee_uuid to activities\n"
              "✅ [DB] Added column refresh_token to attendance_context\n");

    auto connection = db->Conn();
    std::vector<std::string> states;
    ASSERT_TRUE((*connection)
                    ->query("SELECT upload_status, mouse_clicks, employee_uuid IS NULL FROM activities ORDER BY id", {},
                            [&](const store::Row& row) {
                                states.push_back(*row.text(0) + "/" + std::to_string(*row.integer(1)) + "/" +
                                                 (*row.integer(2) ? "unstamped" : "stamped"));
                                return Status{};
                            }));
    EXPECT_EQ(states, (std::vector<std::string>{"pending/0/unstamped", "pending/0/unstamped"}));

    // The row predates refresh_token: it cannot be restored until the next save heals it.
    testing::internal::CaptureStdout();
    auto context = db->LoadAttendanceContext();
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error().message(),
              "failed to load attendance context: Scan error on column index 3, name \"refresh_token\": converting "
              "NULL to string is unsupported");
    ASSERT_TRUE(db->SaveAttendanceContext("new-access", "device-1", "day-1", "new-refresh"));
    auto healed = db->LoadAttendanceContext();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(healed && *healed);
    EXPECT_EQ((*healed)->RefreshToken, "new-refresh");
}

TEST_F(InitDB, DataFolderThatCannotHoldTheFileFailsAtTableCreation) {
    writeFile(home_.dataFolder(), "a file where the folder should be");
    testing::internal::CaptureStdout();
    auto db = store::InitDB(platform::makeDataProtector(home_.dataFolder()));
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().message().rfind("failed to create table: ", 0), 0u) << db.error().message();
    EXPECT_NE(output.find("Warning: Could not enable WAL mode: "), std::string::npos) << output;
}

TEST_F(InitDB, TwoWritersOnTwoConnectionsWaitForEachOther) {
    auto db = openStore();
    ASSERT_TRUE(db);
    auto holder = db->Conn();
    ASSERT_TRUE(holder);
    ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE((*holder)->exec("INSERT INTO activities (app_title) VALUES ('held')"));

    std::promise<void> started;
    auto writer = std::async(std::launch::async, [&] {
        auto second = db->Conn();  // a different connection: the first is leased
        started.set_value();
        return (*second)->exec("INSERT INTO activities (app_title) VALUES ('waited')");
    });
    started.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the second writer meet the lock
    ASSERT_TRUE((*holder)->exec("COMMIT"));
    const Status written = writer.get();
    EXPECT_TRUE(written) << written.error().message();
}

}  // namespace
}  // namespace qv::test
