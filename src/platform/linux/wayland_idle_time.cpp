#include "platform/linux/wayland_idle_time.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace qv::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The compositor says "idle" after this much time without input; idle time is counted from that moment back.
constexpr std::uint32_t kNotifyAfterMs = 1000;
constexpr int kMutterCallLimitMs = 5000;

// What the notifications said last; the watcher thread writes, callers read.
class IdleState {
public:
    void idled() {
        std::lock_guard lock(mutex_);
        idleSince_ = Clock::now() - std::chrono::milliseconds(kNotifyAfterMs);
    }
    void resumed() {
        std::lock_guard lock(mutex_);
        idleSince_.reset();
    }
    std::chrono::milliseconds idleTime() {
        std::lock_guard lock(mutex_);
        if (!idleSince_) return std::chrono::milliseconds(0);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *idleSince_);
    }

private:
    std::mutex mutex_;
    std::optional<Clock::time_point> idleSince_;
};

struct Globals {
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
        globals->notifier =
            static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
        globals->kdeIdle =
            static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

const ext_idle_notification_v1_listener kNotificationListener = {
    [](void* data, ext_idle_notification_v1*) { static_cast<IdleState*>(data)->idled(); },
    [](void* data, ext_idle_notification_v1*) { static_cast<IdleState*>(data)->resumed(); },
};

const org_kde_kwin_idle_timeout_listener kKdeTimeoutListener = {
    [](void* data, org_kde_kwin_idle_timeout*) { static_cast<IdleState*>(data)->idled(); },
    [](void* data, org_kde_kwin_idle_timeout*) { static_cast<IdleState*>(data)->resumed(); },
};

// A connection of its own to the compositor, read by a thread that notes each notification as it arrives.
class WaylandIdleTime final : public IdleTimeSource {
public:
    ~WaylandIdleTime() override {
        if (watcher_.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            watcher_.join();
        }
        if (ext_) ext_idle_notification_v1_destroy(ext_);
        if (kde_) org_kde_kwin_idle_timeout_release(kde_);
        if (globals_.notifier) ext_idle_notifier_v1_destroy(globals_.notifier);
        if (globals_.kdeIdle) org_kde_kwin_idle_destroy(globals_.kdeIdle);
        if (globals_.seat) wl_seat_destroy(globals_.seat);
        if (registry_) wl_registry_destroy(registry_);
        if (display_) wl_display_disconnect(display_);
        if (wake_ >= 0) ::close(wake_);
    }

    // What the idle time comes from; an error when the compositor offers neither protocol.
    Result<std::string> connect() {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) return Error("no Wayland compositor reachable");
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, &globals_);
        if (wl_display_roundtrip(display_) < 0) return Error("the Wayland compositor did not answer");
        if (globals_.seat == nullptr) return Error("the Wayland compositor has no seat");
        std::string how;
        if (globals_.notifier != nullptr) {
            ext_ = ext_idle_notifier_v1_get_idle_notification(globals_.notifier, kNotifyAfterMs, globals_.seat);
            ext_idle_notification_v1_add_listener(ext_, &kNotificationListener, &state_);
            how = "ext-idle-notify-v1";
        } else if (globals_.kdeIdle != nullptr) {
            kde_ = org_kde_kwin_idle_get_idle_timeout(globals_.kdeIdle, globals_.seat, kNotifyAfterMs);
            org_kde_kwin_idle_timeout_add_listener(kde_, &kKdeTimeoutListener, &state_);
            how = "org_kde_kwin_idle";
        } else {
            return Error("the Wayland compositor offers no idle notification");
        }
        if (wl_display_roundtrip(display_) < 0) return Error("the Wayland compositor did not answer");
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) return Error(fmt::format("eventfd: {}", std::strerror(errno)));
        watcher_ = std::thread([this] { watch(); });
        return how;
    }

    Result<std::chrono::milliseconds> idleTime() override {
        if (lost_.load()) return Error("the connection to the Wayland compositor was lost");
        return state_.idleTime();
    }

private:
    void watch() {
        while (true) {
            while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
            wl_display_flush(display_);
            pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                wl_display_cancel_read(display_);
                lost_ = true;
                return;
            }
            if (fds[1].revents != 0) {
                wl_display_cancel_read(display_);
                return;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
                    lost_ = true;
                    return;
                }
            } else {
                wl_display_cancel_read(display_);
                if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
                    lost_ = true;
                    return;
                }
            }
        }
    }

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    ext_idle_notification_v1* ext_ = nullptr;
    org_kde_kwin_idle_timeout* kde_ = nullptr;
    IdleState state_;
    int wake_ = -1;
    std::atomic<bool> lost_{false};
    std::thread watcher_;
};

// GNOME's idle monitor, asked at every reading.
class MutterIdleTime final : public IdleTimeSource {
public:
    explicit MutterIdleTime(GDBusConnection* bus) : bus_(bus) {}
    ~MutterIdleTime() override { g_object_unref(bus_); }

    Result<std::chrono::milliseconds> idleTime() override {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
            "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NONE, kMutterCallLimitMs, nullptr, &error);
        if (reply == nullptr) {
            Error failed(fmt::format("GNOME's idle monitor did not answer: {}", error->message));
            g_error_free(error);
            return failed;
        }
        guint64 idle = 0;
        g_variant_get(reply, "(t)", &idle);
        g_variant_unref(reply);
        return std::chrono::milliseconds(idle);
    }

private:
    GDBusConnection* bus_;
};

std::unique_ptr<MutterIdleTime> connectMutter() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return nullptr;
    auto source = std::make_unique<MutterIdleTime>(bus);
    if (!source->idleTime()) return nullptr;
    return source;
}

}  // namespace

WaylandIdleChoice makeWaylandIdleTime() {
    auto wayland = std::make_unique<WaylandIdleTime>();
    auto connected = wayland->connect();
    if (connected) return {std::move(wayland), *connected};
    if (auto mutter = connectMutter()) return {std::move(mutter), "org.gnome.Mutter.IdleMonitor"};
    return {nullptr, connected.error().message() + ", and GNOME's idle monitor is not on the session bus"};
}

}  // namespace qv::platform
