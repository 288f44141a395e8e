// The desktop's notification area, played by a test on a private session bus: a StatusNotifierWatcher that records
// the items registering with it, a notification service that records the icons it is asked to show, and a client of
// the items' properties and menus (D-Bus menu), as a panel would be.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_process.h"

namespace qv::test {

// dbus-daemon with a session bus of its own, ended with the object.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::filesystem::path& workingDirectory);
    // Empty when the daemon did not start.
    const std::string& address() const { return address_; }

private:
    AppProcess daemon_;
    std::string address_;
};

class NotificationArea {
public:
    struct Item {
        std::string busName;
        std::string path;
    };

    // Takes the watcher's and the notification service's names on the bus at `address`.
    explicit NotificationArea(const std::string& address);
    ~NotificationArea();
    NotificationArea(const NotificationArea&) = delete;
    NotificationArea& operator=(const NotificationArea&) = delete;

    bool ready() const { return connection_ != nullptr; }
    // The first item registered (bounded wait).
    std::optional<Item> waitForItem();
    // The icon of the first notification shown (bounded wait).
    std::optional<std::string> waitForNotificationIcon();

    // A text property of the item's org.kde.StatusNotifierItem interface; empty when it cannot be read.
    std::string property(const Item& item, const char* name);
    // Waits (bounded) until the property holds `value`.
    bool waitForProperty(const Item& item, const char* name, const std::string& value);
    // Clicks the entry of the item's menu with this label; false when there is none.
    bool clickMenuEntry(const Item& item, const std::string& label);

private:
    void serve();
    static void onMethodCall(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                                   gpointer self);
    template <typename Ready>
    bool waitUntil(Ready ready);

    GDBusConnection* connection_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Item> items_;
    std::vector<std::string> notificationIcons_;
};

}  // namespace qv::test
