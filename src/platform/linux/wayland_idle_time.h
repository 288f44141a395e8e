// Idle time of a Wayland session, from what the compositor tells: the ext-idle-notify-v1 protocol (wlroots 0.16 and
// later, KDE Plasma 5.27 and later), else KDE's older org_kde_kwin_idle (earlier wlroots and Plasma), else GNOME's
// org.gnome.Mutter.IdleMonitor on the session bus.
#pragma once

#include <memory>
#include <string>

#include "platform/idle_time.h"

namespace qv::platform {

struct WaylandIdleChoice {
    std::unique_ptr<IdleTimeSource> source;  // null when the compositor tells no idle time
    std::string how;                         // what it was found through, or why there is none
};

WaylandIdleChoice makeWaylandIdleTime();

}  // namespace qv::platform
