// The shell's run with a window, the part of `run` each system provides: GTK and WebKitGTK on Linux, a window with
// WebView2 on Windows.
#pragma once

#include <functional>
#include <future>
#include <optional>

#include "core/error.h"
#include "shell/event_hub.h"
#include "shell/frontend.h"
#include "shell/shell.h"

namespace qv::shell {

// Opens the window and starts loading its page, builds the core meanwhile (see buildCoreBeside), attaches the window to `session`, calls
// `begin` (the bridge and the start-up task) with the core, then shows the window and runs until it is gone. An error
// of `begin` ends the run with that error; a core that cannot be built ends it before the window is shown.
Status runWindow(const ShellOptions& options, EventHub& events, Session& session,
                 const std::function<Status(const Core&)>& begin);

// Starts building the core on a thread of its own; the future's value is buildCore's.
inline std::future<std::optional<Core>> buildCoreBeside(const ShellOptions& options) {
    return std::async(std::launch::async, options.buildCore);
}

}  // namespace qv::shell
