#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_home.h"

namespace qv::test {
namespace {

TEST(Entry, StoreThatCannotBeOpenedEndsTheProcessWithOneErrorLine) {
    TempHome home;
    writeFile(home.dataFolder(), "not a folder");
    const auto result = runProcess({QV_DESKTOP_BINARY},
                                   {{"APPDATA", home.path().string()}, {"DBUS_SESSION_BUS_ADDRESS", ""}}, home.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError.rfind("Error initializing database: failed to create table: ", 0), 0u)
        << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
    EXPECT_EQ(result.standardOutput.rfind("[DB] SQLite initialized with WAL mode support\n", 0), 0u);
}

}  // namespace
}  // namespace qv::test
