#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_home.h"

namespace qv::test {
namespace {

// With a display the window is opened, unshown, while the store is set up, so the failure ends a process that has
// started GTK and WebKit: their caches live for the process and are no leak of ours. Without one the store fails first.
TEST(Entry, StoreThatCannotBeOpenedEndsTheProcessWithOneErrorLine) {
    std::vector<std::map<std::string, std::string>> displays{{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}};
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
        displays.push_back({{"DISPLAY", display}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    }
    for (const auto& display : displays) {
        SCOPED_TRACE("DISPLAY=" + display.at("DISPLAY"));
        TempHome home;
        writeFile(home.dataFolder(), "not a folder");
        auto environment = display;
        environment.insert({{"APPDATA", home.path().string()}, {"DBUS_SESSION_BUS_ADDRESS", ""}});
        const auto result = runProcess({QV_DESKTOP_BINARY}, environment, home.path());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardError.rfind("Error initializing database: failed to create table: ", 0), 0u)
            << result.standardError;
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
        EXPECT_EQ(result.standardOutput.rfind("[DB] SQLite initialized with WAL mode support\n", 0), 0u);
    }
}

}  // namespace
}  // namespace qv::test
