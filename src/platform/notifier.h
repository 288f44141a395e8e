// Desktop notifications: a title, a message and an icon, shown by the desktop's notification service.
#pragma once

#include <memory>
#include <string>

#include "core/error.h"

namespace qv::platform {

class Notifier {
public:
    virtual ~Notifier() = default;
    // `icon` is an icon theme's name (no slash) or an image file's path.
    virtual Status notify(const std::string& title, const std::string& message, const std::string& icon) = 0;
};

// The platform's notifier. On Linux it talks to the desktop's notification service through libnotify.
std::unique_ptr<Notifier> makeNotifier();

}  // namespace qv::platform
