#include "store/store_fixture.h"
#include "store/token_codec.h"

namespace qv::test {
namespace {

class SettingsRecords : public StoreTest {
protected:
    void SetUp() override {
        db_ = openStore();
        ASSERT_TRUE(db_);
    }
    std::string rawColumn(const std::string& sql) {
        std::string value;
        auto connection = db_->Conn();
        EXPECT_TRUE((*connection)->query(sql, {}, [&](const store::Row& row) {
            value = row.optionalText(0).value_or("<NULL>");
            return Status{};
        }));
        return value;
    }
    std::shared_ptr<store::Database> db_;
};

TEST_F(SettingsRecords, FreshStoreGivesTheDefaultsSilently) {
    testing::internal::CaptureStdout();
    auto profile = db_->LoadProfileUUIDs();
    auto context = db_->LoadAttendanceContext();
    auto device = db_->LoadDeviceSettings();
    auto common = db_->LoadCommonMode();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(profile && context && device && common);
    EXPECT_FALSE(profile->has_value());
    EXPECT_FALSE(context->has_value());
    EXPECT_TRUE(device->CaptureScreenshot);
    EXPECT_EQ(device->CaptureInterval, 5);
    EXPECT_FALSE(*common);
}

TEST_F(SettingsRecords, SavesAndLoadsWithTheirLines) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(db_->SaveProfileUUIDs("", "", ""));
    ASSERT_TRUE(db_->SaveProfileUUIDs("123e4567-e89b-12d3-a456-426614174000", "br-1", "e9f0a1b2-0000"));
    auto profile = db_->LoadProfileUUIDs();
    ASSERT_TRUE(db_->SaveDeviceSettings(false, 15));
    auto device = db_->LoadDeviceSettings();
    ASSERT_TRUE(db_->SaveCommonMode(true));
    auto common = db_->LoadCommonMode();
    ASSERT_TRUE(db_->SaveAttendanceContext("", "dev-42", "2026-03-05-branch-0001-morning", ""));
    auto context = db_->LoadAttendanceContext();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "💾 [DB] Profile UUIDs saved - Company: , Branch: , Employee: \n"
              "💾 [DB] Profile UUIDs saved - Company: 123e4567, Branch: br-1, Employee: e9f0a1b2\n"
              "📂 [DB] Profile UUIDs loaded - Company: 123e4567, Branch: br-1, Employee: e9f0a1b2\n"
              "💾 [DB] Device settings saved - Capture: false, Interval: 15 min\n"
              "📂 [DB] Device settings loaded - Capture: false, Interval: 15 min\n"
              "💾 [DB] Common mode state saved - Enabled: true\n"
              "📂 [DB] Common mode state loaded - Enabled: true\n"
              "💾 [DB] Attendance context saved - Device: dev-42, Day: 2026-03-05-branch-00\n"
              "📂 [DB] Attendance context loaded - Device: dev-42, Day: 2026-03-05-branch-00\n");
    ASSERT_TRUE(profile && *profile);
    EXPECT_EQ((*profile)->CompanyUUID, "123e4567-e89b-12d3-a456-426614174000");
    EXPECT_EQ((*profile)->EmployeeUUID, "e9f0a1b2-0000");
    EXPECT_FALSE(device->CaptureScreenshot);
    EXPECT_EQ(device->CaptureInterval, 15);
    EXPECT_TRUE(*common);
    ASSERT_TRUE(context && *context);
    EXPECT_EQ((*context)->AccessToken, "");
    EXPECT_EQ(rawColumn("SELECT access_token FROM attendance_context"), "");
    EXPECT_EQ(rawColumn("SELECT COUNT(*) FROM profile_settings"), "1");
}

TEST_F(SettingsRecords, EmptyProfileIsARecordNotNone) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(db_->SaveProfileUUIDs("", "", ""));
    auto profile = db_->LoadProfileUUIDs();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(profile && profile->has_value());
    EXPECT_EQ((*profile)->BranchUUID, "");
}

TEST_F(SettingsRecords, TokensNeverReachTheFileOrTheConsoleInTheClear) {
    const std::string access = "eyJhbGciOiJIUzI1NiJ9.access-token-secret-part";
    const std::string refresh = "refresh-token-secret-value-0123456789";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(db_->SaveAttendanceContext(access, "device-uuid-1", "day-1", refresh));
    auto context = db_->LoadAttendanceContext();
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(context && *context);
    EXPECT_EQ((*context)->AccessToken, access);
    EXPECT_EQ((*context)->RefreshToken, refresh);
    EXPECT_EQ(output.find("secret"), std::string::npos);

    const std::string stored = rawColumn("SELECT access_token FROM attendance_context");
    EXPECT_EQ(stored.rfind(store::kProtectedTokenPrefix, 0), 0u) << stored;
    db_.reset();  // close the pool so the WAL content is checkpointed into the file too
    for (const auto& file : std::filesystem::directory_iterator(home_.dataFolder())) {
        const std::string bytes = readFile(file.path());
        EXPECT_EQ(bytes.find("access-token-secret-part"), std::string::npos) << file.path();
        EXPECT_EQ(bytes.find(refresh), std::string::npos) << file.path();
    }
}

TEST_F(SettingsRecords, TheScreenSharingGrantIsKeptSealedAndReplacedByTheNextOne) {
    auto none = db_->LoadScreenCastGrant();
    ASSERT_TRUE(none) << none.error().message();
    EXPECT_FALSE(none->has_value());

    for (const std::string grant : {"restore-token-secret-one", "restore-token-secret-two"}) {
        ASSERT_TRUE(db_->SaveScreenCastGrant(grant));
        auto kept = db_->LoadScreenCastGrant();
        ASSERT_TRUE(kept && kept->has_value());
        EXPECT_EQ(**kept, grant);
        const std::string stored = rawColumn("SELECT restore_token FROM screen_cast_grant");
        EXPECT_EQ(stored.rfind(store::kProtectedTokenPrefix, 0), 0u) << stored;
        EXPECT_EQ(stored.find("secret"), std::string::npos) << stored;
    }
    EXPECT_EQ(rawColumn("SELECT COUNT(*) FROM screen_cast_grant"), "1");
}

TEST_F(SettingsRecords, PlainTokensOfAnEarlierReleaseAreReadAndProtectedByTheNextSave) {
    auto connection = db_->Conn();
    ASSERT_TRUE((*connection)
                    ->exec("INSERT INTO attendance_context (id, access_token, device_uuid, day_identifier, "
                           "refresh_token) VALUES (1, 'old-plain-access', 'dev', 'day', 'old-plain-refresh')"));
    testing::internal::CaptureStdout();
    auto context = db_->LoadAttendanceContext();
    ASSERT_TRUE(context && *context);
    EXPECT_EQ((*context)->AccessToken, "old-plain-access");
    ASSERT_TRUE(db_->SaveAttendanceContext((*context)->AccessToken, "dev", "day", (*context)->RefreshToken));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rawColumn("SELECT refresh_token FROM attendance_context").rfind("qvp1:", 0), 0u);
    EXPECT_EQ(rawColumn("SELECT access_token FROM attendance_context").find("old-plain"), std::string::npos);
}

TEST_F(SettingsRecords, TokenSealedByAnotherUserOrAlteredFailsTheLoad) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(db_->SaveAttendanceContext("access", "dev", "day", "refresh"));
    testing::internal::GetCapturedStdout();

#ifndef _WIN32
    // Another account: the same file, a different key. (DPAPI's key is the Windows account's own: one process cannot
    // play a second account, and windows_platform_tests checks that other DPAPI data is refused.)
    TempHome otherUser;
    auto foreign = store::InitDB(platform::makeDataProtector(otherUser.dataFolder()));
    ASSERT_TRUE(foreign);
    std::filesystem::copy_file(home_.dataFolder() / "qv_app.db", otherUser.dataFolder() / "qv_app.db",
                               std::filesystem::copy_options::overwrite_existing);
#endif
    auto context = db_->LoadAttendanceContext();
    ASSERT_TRUE(context);  // the owner still reads it

    auto connection = db_->Conn();
    const std::string sealed = rawColumn("SELECT access_token FROM attendance_context");
    std::string altered = sealed;
    altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
    ASSERT_TRUE((*connection)->exec("UPDATE attendance_context SET access_token = ?", {altered}));
    auto tampered = db_->LoadAttendanceContext();
    ASSERT_FALSE(tampered);
    EXPECT_EQ(tampered.error().message().rfind("failed to load attendance context: ", 0), 0u);

#ifndef _WIN32
    auto otherProtector = platform::makeDataProtector(otherUser.dataFolder());
    auto opened = store::openToken(*otherProtector, sealed);
    EXPECT_FALSE(opened);
#endif
}

TEST_F(SettingsRecords, MissingTableFailsWithTheOperationsText) {
    auto connection = db_->Conn();
    ASSERT_TRUE((*connection)->exec("DROP TABLE common_mode"));
    ASSERT_TRUE((*connection)->exec("DROP TABLE device_settings"));
    auto saved = db_->SaveCommonMode(true);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "failed to save common mode state: no such table: common_mode");
    auto loaded = db_->LoadDeviceSettings();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(), "failed to load device settings: no such table: device_settings");
}

}  // namespace
}  // namespace qv::test
