#include "platform/desktop_session.h"

#include <cstdlib>
#include <string_view>

namespace qv::platform {

DesktopSession desktopSessionOf(const char* sessionType, const char* waylandDisplay) {
    const std::string_view type = sessionType != nullptr ? sessionType : "";
    if (type == "wayland") return DesktopSession::Wayland;
    if (type == "x11") return DesktopSession::X11;
    const bool compositor = waylandDisplay != nullptr && *waylandDisplay != '\0';
    return compositor ? DesktopSession::Wayland : DesktopSession::X11;
}

DesktopSession currentDesktopSession() {
    return desktopSessionOf(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}

}  // namespace qv::platform
