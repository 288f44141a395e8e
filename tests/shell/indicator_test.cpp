// The monitoring indicator of the real program, on a private session bus where the test plays the notification area:
// the item registers, follows the capture gate, hides and shows the window, and quits from its menu; a start in the
// background shows the indicator alone, or without a notification area says so and keeps the window within reach.
#include <gtest/gtest.h>

#include "shell/app_process.h"
#include "shell/bridge_client.h"
#include "shell/notification_area.h"
#include "shell/x_windows.h"
#include "support/temp_home.h"

namespace qv::test {
namespace {

using nlohmann::json;

constexpr const char* kTitle = "Quorvane - Desktop Application";
constexpr const char* kToken = "indicator-test-token";

// The program's own home and the private session bus, the loopback bridge, and the window (not headless).
std::map<std::string, std::string> programEnvironment(const TempHome& home, const PrivateSessionBus& bus) {
    return {
        {"HOME", home.path().string()},
        {"APPDATA", home.path().string()},
        {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
        {"QV_BRIDGE_ADDR", "127.0.0.1:0"},
        {"QV_BRIDGE_TOKEN", kToken},
        {"QV_HEADLESS", ""},
        {"QV_AUTOMATION", ""},
        {"NO_AT_BRIDGE", "1"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
}

class IndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.connected()) << "these tests need an X display (scripts/with-xvfb)";
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
        area_ = std::make_unique<NotificationArea>(bus_.address());
        ASSERT_TRUE(area_->ready()) << "could not take the notification area's names on the private bus";
        start(arguments());
        item_ = area_->waitForItem();
        ASSERT_TRUE(item_) << "the indicator did not register:\n" << app_->standardError();
        // Start-up has restored the stored settings once its notification is out.
        ASSERT_TRUE(area_->waitForNotificationIcon());
    }

    virtual std::vector<std::string> arguments() const { return {}; }

    void start(const std::vector<std::string>& arguments) {
        app_ =
            std::make_unique<AppProcess>(QV_DESKTOP_BINARY, programEnvironment(home_, bus_), home_.path(), arguments);
        const auto port = app_->waitForBridge();
        ASSERT_TRUE(port) << app_->standardError();
        bridge_ = std::make_unique<BridgeClient>(*port, kToken);
    }

    bool shows(const std::string& icon, const std::string& title) {
        return area_->waitForProperty(*item_, "IconName", icon) && area_->waitForProperty(*item_, "Title", title);
    }

    XSession x_;
    TempHome home_;
    PrivateSessionBus bus_{home_.path()};
    std::unique_ptr<NotificationArea> area_;
    std::unique_ptr<AppProcess> app_;
    std::unique_ptr<BridgeClient> bridge_;
    std::optional<NotificationArea::Item> item_;
};

TEST_F(IndicatorTest, FollowsTheCaptureGateAndQuitsFromItsMenu) {
    EXPECT_EQ(area_->waitForNotificationIcon(), "qv-desktop");
    EXPECT_EQ(area_->property(*item_, "Status"), "Active");
    EXPECT_TRUE(shows("qv-desktop-idle", "Quorvane: not monitoring - no attendance day is running"));

    bridge_->call("SetAttendanceStatus", json::array({"Working", "day-1"}));
    EXPECT_TRUE(shows("qv-desktop-idle", "Quorvane: not monitoring - no employee is signed in"));
    bridge_->call("SetProfileUUIDs", json::array({"company-1", "branch-1", "employee-1"}));
    EXPECT_TRUE(shows("qv-desktop-monitoring", "Quorvane: monitoring active - screenshots are being taken"));
    EXPECT_EQ(area_->property(*item_, "Status"), "Active");

    bridge_->call("SetAttendanceStatus", json::array({"On Break", ""}));
    EXPECT_TRUE(shows("qv-desktop-idle", "Quorvane: not monitoring - the attendance status is 'On Break'"));

    ASSERT_TRUE(area_->clickMenuEntry(*item_, "Quit"));
    EXPECT_EQ(app_->waitForExit(std::chrono::seconds(60)), 0) << app_->standardError();
}

TEST_F(IndicatorTest, MinimizeHidesTheWindowToTheIndicatorUntilShownOrTheAreaGoes) {
    const auto window = x_.waitForWindow(app_->pid(), kTitle);
    ASSERT_TRUE(window);
    ASSERT_TRUE(x_.waitForMapped(*window, true));

    bridge_->call("MinimizeToTray", json::array());
    EXPECT_TRUE(x_.waitForMapped(*window, false));
    ASSERT_TRUE(area_->clickMenuEntry(*item_, "Show Quorvane"));
    EXPECT_TRUE(x_.waitForMapped(*window, true));
    bridge_->call("MinimizeToTray", json::array());
    EXPECT_TRUE(x_.waitForMapped(*window, false));
    bridge_->call("RestoreFromTray", json::array());
    EXPECT_TRUE(x_.waitForMapped(*window, true));

    // Hidden when the notification area goes away: the window comes back rather than stay out of reach.
    bridge_->call("MinimizeToTray", json::array());
    ASSERT_TRUE(x_.waitForMapped(*window, false));
    area_.reset();
    EXPECT_TRUE(x_.waitForMapped(*window, true));

    bridge_->call("QuitApp", json::array());
    EXPECT_EQ(app_->waitForExit(std::chrono::seconds(60)), 0) << app_->standardError();
}

class MinimizedStart : public IndicatorTest {
protected:
    std::vector<std::string> arguments() const override { return {"--minimized"}; }
};

TEST_F(MinimizedStart, ShowsTheIndicatorAloneUntilItsMenuOpensTheWindow) {
    // The page has loaded (the item registers after that), and no window of the program has been on the screen.
    if (const auto window = x_.findWindow(app_->pid(), kTitle)) {
        EXPECT_TRUE(x_.waitForMapped(*window, false));
    }
    EXPECT_TRUE(shows("qv-desktop-idle", "Quorvane: not monitoring - no attendance day is running"));
    EXPECT_EQ(app_->standardOutput().find("status-notifier host"), std::string::npos) << app_->standardOutput();

    ASSERT_TRUE(area_->clickMenuEntry(*item_, "Show Quorvane"));
    EXPECT_TRUE(x_.waitForWindow(app_->pid(), kTitle));
    bridge_->call("QuitApp", json::array());
    EXPECT_EQ(app_->waitForExit(std::chrono::seconds(60)), 0) << app_->standardError();
}

// A desktop without a notification area (GNOME without its AppIndicator extension): a session bus, but no
// StatusNotifierWatcher on it.
class NoNotificationArea : public ::testing::Test {
protected:
    XSession x_;
    TempHome home_;
    PrivateSessionBus bus_{home_.path()};
};

TEST_F(NoNotificationArea, SaysSoInOneLineAndAStartInTheBackgroundKeepsTheWindowOnTheTaskBar) {
    ASSERT_TRUE(x_.connected()) << "these tests need an X display (scripts/with-xvfb)";
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
    AppProcess windowManager("/usr/bin/openbox", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, home_.path());
    ASSERT_TRUE(x_.waitForWindowManager());
    AppProcess app(QV_DESKTOP_BINARY, programEnvironment(home_, bus_), home_.path(), {"--minimized"});
    const auto port = app.waitForBridge();
    ASSERT_TRUE(port) << app.standardError();
    const std::string line =
        "⚠️ [INDICATOR] No status-notifier host on this desktop: the monitoring indicator cannot be seen (on "
        "GNOME, "
        "install and enable the AppIndicator extension, gnome-shell-extension-appindicator)\n";
    ASSERT_TRUE(app.waitForOutput(line)) << app.standardOutput() << app.standardError();
    // Shown, and at once iconified to the task bar: the window manager holds it as an icon.
    const auto window = x_.waitForCreatedWindow(app.pid(), kTitle);
    ASSERT_TRUE(window) << "the window is the way back";
    EXPECT_TRUE(x_.waitForIconified(*window, true));

    // Minimising iconifies as before.
    const BridgeClient client(*port, kToken);
    client.call("RestoreFromTray", json::array());
    EXPECT_TRUE(x_.waitForIconified(*window, false));
    client.call("MinimizeToTray", json::array());
    EXPECT_TRUE(x_.waitForIconified(*window, true));
    client.call("QuitApp", json::array());
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), 0) << app.standardError();
    const auto output = app.standardOutput();
    EXPECT_EQ(output.find(line), output.rfind(line)) << "one line: " << output;
}

}  // namespace
}  // namespace qv::test
