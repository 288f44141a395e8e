// The window of the Windows build needs the WebView2 SDK, which this build does not have: a start without
// QV_HEADLESS says so in one line and ends normally; QV_HEADLESS=1 runs the core with the loopback bridge.
#include "core/log.h"
#include "shell/window_run.h"

namespace qv::shell {

Status runWindow(const ShellOptions& options, EventHub&, Session&, const std::function<Status(const Core&)>&) {
    // The store is still set up, as a start with a window would.
    if (!options.buildCore()) return {};
    log::line(
        "ℹ️ [SHELL] The window needs the WebView2 build of qv-desktop; set QV_HEADLESS=1 (with QV_BRIDGE_ADDR and "
        "QV_BRIDGE_TOKEN) to run the core headless");
    return {};
}

}  // namespace qv::shell
