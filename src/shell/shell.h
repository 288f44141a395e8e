// The desktop shell: the one window with the page (or, headless, no window), the bridge transports that carry the
// bound calls and events, and the two lifecycle hooks of the application.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/method_table.h"
#include "app/shell_context.h"
#include "core/error.h"
#include "shell/page_assets.h"
#include "shell/single_instance.h"

namespace qv::shell {

struct WindowOptions {
    std::string title;
    int width = 0;                             // initial and minimum
    int height = 0;                            // initial and minimum
    std::array<std::uint8_t, 4> background{};  // R, G, B, A
    // The icon theme's name of the window's icon.
    std::string iconName;
};

// What the shell runs for the application once it has been built.
struct Core {
    std::shared_ptr<const bridge::MethodTable> methods;
    // Runs once on a thread of its own when the shell starts.
    std::function<void(ShellContext&)> startup;
    // Asked before the shell ends, for the close button and for quit requests alike; true keeps it running.
    std::function<bool(ShellContext&)> beforeClose;
    // Stops the core's work in order and closes its store, returning when that is done; for an end that leaves no
    // time after it. The shell's run then ends.
    std::function<void()> stop;
};

struct ShellOptions {
    WindowOptions window;
    Page page;
    // Where the page's storage (local storage and the like) persists.
    std::filesystem::path dataFolder;
    // The names `Core::methods` will have: the page is loaded with them before the core exists.
    std::vector<std::string> methodNames;
    // Builds the core. With a window it runs on a thread of its own while the window and its web view are made (the
    // store's first opening waits on the disk, which the window need not wait for), and ends before the window is
    // shown and before the main loop that dispatches the page's calls and the window's events; headless, on the main
    // thread. Empty when the core cannot be built, after saying why: the run then ends at once and no window is shown.
    std::function<std::optional<Core>()> buildCore;
    // This process's claim on the data folder; a later start's request for the window shows it.
    SingleInstance* instance = nullptr;
    // No window at the start: the monitoring indicator alone, whose menu (or a later start) shows it. Without a
    // notification-area host to show the indicator, the window comes up iconified instead. No effect headless.
    bool startMinimized = false;
};

// Runs until the window is gone (or, with QV_HEADLESS=1, until a quit request or SIGINT/SIGTERM). With
// QV_BRIDGE_ADDR and QV_BRIDGE_TOKEN set, the loopback bridge serves the page and the calls as well.
Status run(const ShellOptions& options);

}  // namespace qv::shell
