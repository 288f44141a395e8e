// Notifications on Windows are balloons from the program's notification-area icon, which belongs to the window: the
// window hands the notifier its way of showing one while it exists.
#pragma once

#include <functional>
#include <string>

namespace qv::platform {

// Shows a balloon with a title and a message; false when it cannot. Any thread.
using BalloonShower = std::function<bool(const std::string& title, const std::string& message)>;

// Replaces the way notifications are shown; an empty one leaves them without a place to appear.
void setBalloonShower(BalloonShower shower);

}  // namespace qv::platform
