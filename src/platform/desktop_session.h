// Which kind of graphical session the program runs in, as the session manager and the compositor announce it.
#pragma once

namespace qv::platform {

enum class DesktopSession { X11, Wayland };

// XDG_SESSION_TYPE decides when it names x11 or wayland; otherwise a WAYLAND_DISPLAY means Wayland (a compositor
// started by hand sets no session type). Either may be null.
DesktopSession desktopSessionOf(const char* sessionType, const char* waylandDisplay);
// The same, from this process's environment.
DesktopSession currentDesktopSession();

}  // namespace qv::platform
