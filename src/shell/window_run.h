// The shell's run with a window, the part of `run` each system provides: GTK and WebKitGTK on Linux; the Windows
// build has no window yet (it needs the WebView2 SDK).
#pragma once

#include <functional>

#include "core/error.h"
#include "shell/event_hub.h"
#include "shell/frontend.h"
#include "shell/shell.h"

namespace qv::shell {

// Opens the window and attaches it to `session`, calls `begin` (the bridge and the start-up task) once the window can
// take events, and runs until the window is gone. An error of `begin` ends the run with that error.
Status runWindow(const ShellOptions& options, EventHub& events, Session& session, const std::function<Status()>& begin);

}  // namespace qv::shell
