#include "monitor/wayland_session.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/eventually.h"
#include "support/process.h"

namespace qv::test {

RuntimeFolder::RuntimeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-wayland-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a runtime folder");
    path_ = pattern;
    ::chmod(path_.c_str(), 0700);
    variable_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", path_.string());
}

RuntimeFolder::~RuntimeFolder() {
    variable_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

PrivateBus::PrivateBus(const std::filesystem::path& folder, bool activation) {
    const auto socket = folder / "bus";
    const auto config = folder / "bus.conf";
    // The session bus's own rules, with or without the system's service folders.
    writeFile(config, std::string("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
                                  "<type>session</type><listen>unix:path=") +
                          socket.string() + "</listen>\n" + (activation ? "<standard_session_servicedirs/>\n" : "") +
                          "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n</busconfig>\n");
    address_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.string());
    daemon_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"dbus-daemon", "--nofork", "--config-file=" + config.string()});
    if (!eventually([&] { return std::filesystem::exists(socket); })) {
        throw std::runtime_error("the private session bus did not start");
    }
}

PrivateBus::~PrivateBus() {
    daemon_.reset();
    address_.reset();
}

bool PrivateBus::waitForName(const std::string& name) {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus == nullptr) return false;
    const bool owned = eventually([&] {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        gboolean has = FALSE;
        if (reply != nullptr) {
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
        }
        return has == TRUE;
    });
    g_object_unref(bus);
    return owned;
}

WaylandSession::WaylandSession(const std::string& background) {
    const auto folder = runtime_.path();
    const auto config = folder / "config";
    writeFile(config / "sway" / "config", "output HEADLESS-1 mode 640x480 bg " + background + " solid_color\n");
    // The wlroots portal shares the one output without asking which.
    writeFile(config / "xdg-desktop-portal-wlr" / "config",
              "[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n");
    for (const auto& [name, value] :
         std::initializer_list<std::pair<std::string, std::optional<std::string>>>{{"XDG_CONFIG_HOME", config.string()},
                                                                                   {"XDG_CURRENT_DESKTOP", "sway"},
                                                                                   {"XDG_SESSION_TYPE", "wayland"},
                                                                                   {"WLR_BACKENDS", "headless"},
                                                                                   {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                                                   {"WLR_RENDERER", "pixman"},
                                                                                   {"DISPLAY", std::nullopt},
                                                                                   {"WAYLAND_DISPLAY", std::nullopt}}) {
        environment_.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    compositor_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"sway", "-c", (config / "sway" / "config").string()});
    if (!eventually([&] { return std::filesystem::exists(folder / "wayland-1"); })) {
        failure_ = "sway did not open its socket (wayland-1) in " + folder.string();
        return;
    }
    environment_.push_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", "wayland-1"));
    // Started after sway, so the portals it starts find the compositor.
    bus_ = std::make_unique<PrivateBus>(folder, true);
    pipewire_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{"pipewire"});
    if (!eventually([&] { return std::filesystem::exists(folder / "pipewire-0"); })) {
        failure_ = "PipeWire did not open its socket (pipewire-0)";
        return;
    }
    wireplumber_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{"wireplumber"});
}

WaylandSession::~WaylandSession() {
    // The compositor first: the portals started on the bus end with it and with the bus.
    compositor_.reset();
    wireplumber_.reset();
    pipewire_.reset();
    bus_.reset();
    environment_.clear();
}

int WaylandSession::run(const std::vector<std::string>& argv) {
    return runProcess(argv, {}, std::filesystem::current_path()).exitStatus;
}

}  // namespace qv::test
