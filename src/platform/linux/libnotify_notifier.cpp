#include <libnotify/notify.h>

#include <filesystem>
#include <mutex>

#include "platform/notifier.h"

namespace qv::platform {
namespace {

class LibnotifyNotifier : public Notifier {
public:
    Status notify(const std::string& title, const std::string& message, const std::string& icon) override {
        if (!initialized()) return Error("failed to reach the notification service");
        NotifyNotification* notification =
            notify_notification_new(title.c_str(), message.c_str(), notificationIcon(icon).c_str());
        GError* error = nullptr;
        const bool shown = notify_notification_show(notification, &error);
        g_object_unref(notification);
        if (shown) return {};
        Error failure("failed to show notification: " + std::string(error != nullptr ? error->message : "unknown"));
        if (error != nullptr) g_error_free(error);
        return failure;
    }

private:
    // A theme icon name goes as it is; notification services need a file path absolute, so a relative one is taken
    // from the working directory.
    static std::string notificationIcon(const std::string& icon) {
        if (icon.find('/') == std::string::npos) return icon;
        std::error_code ignored;
        return std::filesystem::absolute(icon, ignored).string();
    }

    static bool initialized() {
        static std::once_flag once;
        static bool ok = false;
        std::call_once(once, [] { ok = notify_init("Quorvane"); });
        return ok;
    }
};

}  // namespace

std::unique_ptr<Notifier> makeNotifier() { return std::make_unique<LibnotifyNotifier>(); }

}  // namespace qv::platform
