#include "platform/desktop_session.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

TEST(DesktopSession, TheSessionTypeDecidesAndElseACompositorSocket) {
    struct Case {
        const char* sessionType;
        const char* waylandDisplay;
        DesktopSession expected;
    };
    for (const auto& c : std::vector<Case>{
             {"wayland", "wayland-0", DesktopSession::Wayland},
             {"wayland", nullptr, DesktopSession::Wayland},
             // XWayland programs of a Wayland session started from an X11 one, and the reverse: the type wins.
             {"x11", "wayland-0", DesktopSession::X11},
             {"x11", nullptr, DesktopSession::X11},
             // A compositor started by hand (no session manager), or a tty's "tty" type with one.
             {nullptr, "wayland-1", DesktopSession::Wayland},
             {"tty", "wayland-1", DesktopSession::Wayland},
             {"", "", DesktopSession::X11},
             {nullptr, nullptr, DesktopSession::X11},
         }) {
        EXPECT_EQ(desktopSessionOf(c.sessionType, c.waylandDisplay), c.expected)
            << (c.sessionType ? c.sessionType : "(unset)") << " / "
            << (c.waylandDisplay ? c.waylandDisplay : "(unset)");
    }
}

}  // namespace
}  // namespace qv::platform
