// The screen-cast portal exchange against a stand-in portal on a private session bus: what is asked, what is kept,
// and what a refusal or a missing portal leave behind.
#include "platform/linux/portal_screen_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "monitor/wayland_session.h"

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
