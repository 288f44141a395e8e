// The screen-cast portal exchange against a stand-in portal on a private session bus: what is asked, what is kept,
// and what a refusal or a missing portal leave behind.
#include "platform/linux/portal_screen_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "imaging/png_codec.h"
#include "monitor/monitor_fakes.h"
#include "monitor/monitor_service.h"
#include "monitor/pipewire_test_source.h"
#include "monitor/wayland_session.h"
#include "platform/data_protector.h"
#include "support/eventually.h"

namespace qv::platform {
namespace {

using test::BackgroundProcess;
using test::PrivateBus;
using test::RuntimeFolder;

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct MemoryGrants {
    std::vector<std::string> saved;
    std::optional<std::string> kept;

    CaptureGrantStore store() {
        return {.load = [this] { return kept; },
                .save =
                    [this](const std::string& token) {
                        saved.push_back(token);
                        kept = token;
                    }};
    }
};

class PortalScreenSource : public testing::Test {
protected:
    // The stand-in portal in `mode` ("grant" or "refuse"), its state kept in the runtime folder across starts.
    std::unique_ptr<BackgroundProcess> startPortal(const std::string& mode) {
        auto portal = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{QV_FAKE_PORTAL, mode, (runtime_.path() / "portal-state.json").string()});
        EXPECT_TRUE(bus_.waitForName("org.freedesktop.portal.Desktop"));
        return portal;
    }
    std::string portalLog() { return readText(runtime_.path() / "portal-state.json.log"); }

    RuntimeFolder runtime_;
    PrivateBus bus_{runtime_.path(), false};
    MemoryGrants grants_;
};

TEST_F(PortalScreenSource, AskedOnceThenRestoredWithTheKeptTokenAtTheNextStart) {
    {
        auto portal = startPortal("grant");
        auto screens = makePortalScreenSource(grants_.store());
        testing::internal::CaptureStdout();
        EXPECT_EQ(screens->activeDisplayCount(), 1);
        EXPECT_EQ(screens->activeDisplayCount(), 1);  // the session stays: no second request
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output, "🖥️ [CAPTURE] Screen sharing granted for 1 display(s) through the screen-cast portal\n");
        EXPECT_EQ(screens->unavailableReason(), "");
    }
    EXPECT_EQ(grants_.saved, std::vector<std::string>{"grant-1"});
    {
        auto portal = startPortal("grant");
        auto screens = makePortalScreenSource(grants_.store());
        testing::internal::CaptureStdout();
        EXPECT_EQ(screens->activeDisplayCount(), 1);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("restored from the kept grant"), std::string::npos) << output;
    }
    // Each grant is used once: the portal's new token replaces the old one.
    EXPECT_EQ(grants_.saved, (std::vector<std::string>{"grant-1", "grant-2"}));
    EXPECT_EQ(portalLog(), "dialog persist_mode=2\nrestored persist_mode=2\n");
}

TEST_F(PortalScreenSource, ARefusalMakesCaptureUnavailableAndIsNotAskedAgainInTheSameRun) {
    auto portal = startPortal("refuse");
    auto screens = makePortalScreenSource(grants_.store());
    EXPECT_EQ(screens->activeDisplayCount(), 0);
    EXPECT_EQ(screens->unavailableReason(), "the user did not allow sharing the screen");
    EXPECT_EQ(screens->activeDisplayCount(), 0);
    EXPECT_FALSE(screens->capture(0).ok());
    EXPECT_EQ(portalLog(), "dialog persist_mode=2\n");
    EXPECT_TRUE(grants_.saved.empty());
}

TEST_F(PortalScreenSource, WithoutAPortalCaptureIsUnavailableAndTriedAgainLater) {
    auto screens = makePortalScreenSource(grants_.store());
    EXPECT_EQ(screens->activeDisplayCount(), 0);
    EXPECT_EQ(screens->unavailableReason(), "this desktop offers neither a screen-cast nor a screenshot portal");

    // A portal that starts late (after the program, at log-in) is found at the next capture.
    auto portal = startPortal("grant");
    testing::internal::CaptureStdout();
    EXPECT_EQ(screens->activeDisplayCount(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(screens->unavailableReason(), "");
}

// A monitor on a real store in a temporary home, over the given screens, with the gate open.
struct PortalMonitor {
    explicit PortalMonitor(std::unique_ptr<ScreenSource> screens) {
        testing::internal::CaptureStdout();
        auto opened = store::InitDB(makeDataProtector(home.dataFolder()));
        EXPECT_TRUE(opened.ok());
        db = *opened;
        monitor = std::make_unique<monitor::MonitorService>(
            monitor::MonitorDependencies{.db = db,
                                         .screens = std::move(screens),
                                         .idle = std::make_shared<test::FakeIdle>(),
                                         .foreground = std::make_shared<test::FakeForeground>(),
                                         .inputHook = std::make_shared<test::FakeInputHook>(),
                                         .emit = [this](const std::string& name, const nlohmann::json& argument) {
                                             events.push_back(name + " " + argument.dump());
                                         }});
        monitor->SetProfileUUIDs("company-p", "branch-p", "employee-p");
        monitor->SetDayIdentifier("day-p");
        monitor->SetDeviceSettings(true, 5);
        testing::internal::GetCapturedStdout();
    }

    std::vector<std::string> screenPaths() {
        std::vector<std::string> rows;
        auto connection = db->Conn();
        EXPECT_TRUE(connection.ok());
        EXPECT_TRUE((*connection)
                        ->query("SELECT screen_paths FROM activities", {},
                                [&](const store::Row& row) {
                                    rows.push_back(*row.text(0));
                                    return Status{};
                                })
                        .ok());
        return rows;
    }

    test::TempHome home;
    std::shared_ptr<store::Database> db;
    std::vector<std::string> events;
    std::unique_ptr<monitor::MonitorService> monitor;
};

TEST_F(PortalScreenSource, ARefusedPortalLeavesNoRowAndTellsThePageCaptureIsUnavailable) {
    auto portal = startPortal("refuse");
    PortalMonitor watched(makePortalScreenSource(grants_.store()));
    testing::internal::CaptureStdout();
    watched.monitor->CaptureActivity();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("⚠️ [CAPTURE] Screen capture unavailable - no screenshots are taken: the user did not "
                          "allow sharing the screen"),
              std::string::npos)
        << output;
    EXPECT_TRUE(watched.screenPaths().empty());
    EXPECT_FALSE(std::filesystem::exists(watched.home.dataFolder() / "screenshots") &&
                 !std::filesystem::is_empty(watched.home.dataFolder() / "screenshots"));
    EXPECT_NE(std::find(watched.events.begin(), watched.events.end(),
                        R"x(screenshot:status "Disabled (screen capture unavailable)")x"),
              watched.events.end());
    EXPECT_FALSE(watched.monitor->captureGate().open);
}

TEST_F(PortalScreenSource, OneFrameOfEachSharedStreamBecomesAPngInItsColours) {
    BackgroundProcess pipewire({"pipewire"});
    ASSERT_TRUE(bus_.waitForName("org.freedesktop.DBus"));
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(runtime_.path() / "pipewire-0"); }))
        << "PipeWire did not start";
    BackgroundProcess wireplumber({"wireplumber"});
    struct SourceStop {
        void operator()(qv_test_source* source) const { qv_test_source_stop(source); }
    };
    std::unique_ptr<qv_test_source, SourceStop> stream(qv_test_source_start(64, 48, 0xC01020));
    ASSERT_NE(stream, nullptr);
    const std::uint32_t node = qv_test_source_node(stream.get());
    ASSERT_NE(node, 0u);
    test::writeFile(runtime_.path() / "portal-state.json.node", std::to_string(node));
    auto portal = startPortal("grant");

    testing::internal::CaptureStdout();
    auto screens = makePortalScreenSource(grants_.store());
    const int displays = screens->activeDisplayCount();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(displays, 1) << screens->unavailableReason();
    PortalMonitor watched(std::move(screens));
    testing::internal::CaptureStdout();
    watched.monitor->CaptureActivity();
    const std::string output = testing::internal::GetCapturedStdout();

    const auto rows = watched.screenPaths();
    ASSERT_EQ(rows.size(), 1u) << output;
    const auto files = nlohmann::json::parse(rows[0]).get<std::vector<std::string>>();
    ASSERT_EQ(files.size(), 1u);
    auto image = imaging::decodePngFile(files[0]);
    ASSERT_TRUE(image.ok()) << image.error().message();
    ASSERT_EQ(image->width, 64);
    ASSERT_EQ(image->height, 48);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const std::uint8_t* pixel = image->row(y) + 4 * x;
            ASSERT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                      (std::array<int, 4>{0xC0, 0x10, 0x20, 0xFF}))
                << x << "," << y;
        }
    }
}

TEST_F(PortalScreenSource, WithoutScreenCastTheScreenshotPortalGivesTheWholeDesktopAsOneDisplay) {
    imaging::RgbaImage desktop(8, 6);
    for (std::size_t i = 0; i < desktop.pixels.size(); i += 4) {
        desktop.pixels[i] = 0x20, desktop.pixels[i + 1] = 0x40, desktop.pixels[i + 2] = 0xE0,
        desktop.pixels[i + 3] = 0xFF;
    }
    auto png = imaging::encodePngToBytes(desktop);
    ASSERT_TRUE(png.ok());
    test::writeFile(runtime_.path() / "portal-state.json.png", *png);
    auto portal = startPortal("screenshot-only");

    auto screens = makePortalScreenSource(grants_.store());
    testing::internal::CaptureStdout();
    const int displays = screens->activeDisplayCount();
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(displays, 1) << screens->unavailableReason();
    EXPECT_EQ(output,
              "🖥️ [CAPTURE] No screen-cast portal - the whole desktop is taken through the screenshot portal\n");
    for (int round = 1; round <= 2; ++round) {
        auto image = screens->capture(0);
        ASSERT_TRUE(image.ok()) << image.error().message();
        EXPECT_EQ(image->width, 8);
        EXPECT_EQ(image->height, 6);
        EXPECT_EQ(image->pixels, desktop.pixels);
        // The portal's file of each request is read once and removed.
        EXPECT_FALSE(
            std::filesystem::exists(runtime_.path() / ("portal-state.json." + std::to_string(round) + ".png")));
    }
    EXPECT_TRUE(grants_.saved.empty());
}

TEST(PortalScreenSourceWithoutBus, SaysThereIsNoSessionBus) {
    test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-no-bus");
    MemoryGrants grants;
    auto screens = makePortalScreenSource(grants.store());
    EXPECT_EQ(screens->activeDisplayCount(), 0);
    EXPECT_EQ(screens->unavailableReason().rfind("the session bus refused a connection: ", 0), 0u)
        << screens->unavailableReason();
}

}  // namespace
}  // namespace qv::platform
