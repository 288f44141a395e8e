// A private desktop session for Wayland tests: a session bus of its own, and on demand a headless sway with
// PipeWire, WirePlumber and the wlroots portal behind xdg-desktop-portal, all torn down afterwards.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "monitor/x_session.h"
#include "support/temp_home.h"

namespace qv::test {

// A folder for the session's sockets (XDG_RUNTIME_DIR), readable by this user alone, removed afterwards.
class RuntimeFolder {
public:
    RuntimeFolder();
    ~RuntimeFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::unique_ptr<ScopedEnv> variable_;
};

// A dbus-daemon on a socket in `folder`; `activation` lets it start the system's installed services (the portals)
// on demand, otherwise nothing but the test's own programs is on it.
class PrivateBus {
public:
    PrivateBus(const std::filesystem::path& folder, bool activation);
    ~PrivateBus();
    // True once `name` has an owner on this bus (waited for up to ten seconds).
    bool waitForName(const std::string& name);

private:
    std::unique_ptr<BackgroundProcess> daemon_;
    std::unique_ptr<ScopedEnv> address_;
};

// The session: sway on its headless back end with one output of 640x480 filled with `background` ("#rrggbb"),
// then the bus, PipeWire and WirePlumber; the portals start on the bus when first asked.
class WaylandSession {
public:
    explicit WaylandSession(const std::string& background);
    ~WaylandSession();
    // Empty when the session runs; otherwise what did not start.
    const std::string& failure() const { return failure_; }
    // Runs a program in the session to its end; its exit status.
    int run(const std::vector<std::string>& argv);

private:
    std::string failure_;
    RuntimeFolder runtime_;
    std::vector<std::unique_ptr<ScopedEnv>> environment_;
    std::unique_ptr<BackgroundProcess> compositor_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<BackgroundProcess> pipewire_;
    std::unique_ptr<BackgroundProcess> wireplumber_;
};

}  // namespace qv::test
