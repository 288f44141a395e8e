#include "shell/window_run.h"

#include <atomic>

#include "shell/call_runner.h"
#include "shell/main_thread.h"
#include "shell/status_indicator.h"
#include "shell/web_view_window.h"

namespace qv::shell {
namespace {

// The window with the monitoring indicator beside it. While a notification-area host shows the indicator, minimising
// hides the window there; without one the window is iconified to the task bar.
class WindowWithIndicator : public Frontend {
public:
    WindowWithIndicator(WebViewWindow& window, std::shared_ptr<const bridge::MethodTable> methods)
        : window_(window),
          // The menu goes the page's way: the same bound methods, on workers of their own.
          indicator_({.show = [methods] { runCall(methods, "RestoreFromTray", bridge::Json::array(), ignoreOutcome); },
                      .quit = [methods] { runCall(methods, "QuitApp", bridge::Json::array(), ignoreOutcome); },
                      .hostLost = [this] { bringBackHidden(); }}) {}

    void end() override { window_.end(); }
    // Decided on the main thread, after the indicator has heard whatever its host said before this request.
    void minimize() override {
        onMainThread([this] {
            if (indicator_.hostPresent()) {
                hidden_ = true;
                window_.hide();
            } else {
                window_.minimize();
            }
        });
    }
    void show() override {
        hidden_ = false;
        window_.show();
    }
    void showIndicator(const IndicatorView& view) override { indicator_.display(view); }

private:
    static void ignoreOutcome(bridge::CallOutcome) {}

    // A window hidden to a host that has gone would be out of reach: it comes back to the task bar, iconified.
    void bringBackHidden() {
        if (!hidden_.exchange(false)) return;
        window_.show();
        window_.minimize();
    }

    WebViewWindow& window_;
    std::atomic<bool> hidden_{false};
    StatusIndicator indicator_;
};

}  // namespace

Status runWindow(const ShellOptions& options, EventHub& events, Session& session,
                 const std::function<Status()>& begin) {
    auto opened =
        WebViewWindow::open(options.window, options.page, options.methods, events, session, options.dataFolder);
    if (!opened) return opened.error();
    // Live for the process: call workers may still ask them for window actions after the loop has ended.
    static auto* window = opened->release();
    static auto* front = new WindowWithIndicator(*window, options.methods);
    session.attach(*front);
    if (options.instance) options.instance->onShowRequested([&session] { session.show(); });
    if (auto begun = begin(); !begun) return begun;
    window->run();
    return {};
}

}  // namespace qv::shell
