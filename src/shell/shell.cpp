#include "shell/shell.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/guarded.h"
#include "core/log.h"
#include "core/settings.h"
#include "shell/call_runner.h"
#include "shell/frontend.h"
#include "shell/loopback_bridge.h"
#include "shell/main_thread.h"
#include "shell/status_indicator.h"
#include "shell/termination.h"
#include "shell/web_view_window.h"

namespace qv::shell {
namespace {

// No window: runs until a quit request or SIGINT/SIGTERM.
class Headless : public Frontend {
public:
    void end() override {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }
    void minimize() override {}
    void show() override {}

    void waitForEnd() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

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

void startStartup(const ShellOptions& options, Session& session) {
    if (!options.startup) return;
    std::thread([startup = options.startup, &session] {
        guarded("[STARTUP] Start-up", [&] { startup(session); });
    }).detach();
}

// The loopback bridge when both of its settings are given.
Result<std::unique_ptr<LoopbackBridge>> startLoopbackBridge(const ShellOptions& options, EventHub& events) {
    const std::string address = settings::text("QV_BRIDGE_ADDR");
    const std::string token = settings::text("QV_BRIDGE_TOKEN");
    if (address.empty() && token.empty()) return std::unique_ptr<LoopbackBridge>();
    if (address.empty() || token.empty()) {
        log::line("⚠️ [BRIDGE] QV_BRIDGE_ADDR and QV_BRIDGE_TOKEN must both be set; the loopback bridge stays off");
        return std::unique_ptr<LoopbackBridge>();
    }
    auto parsed = parseBridgeAddress(address);
    if (!parsed) return wrap("failed to start the bridge", parsed.error());
    auto bridge = std::make_unique<LoopbackBridge>(options.methods, events, options.page, token);
    if (auto port = bridge->start(*parsed); !port) return wrap("failed to start the bridge", port.error());
    return bridge;
}

Status runHeadless(const ShellOptions& options, EventHub& events, Session& session) {
    // Lives for the process: a late quit request or signal may still reach it.
    static auto* headless = new Headless;
    session.attach(*headless);
    // Before the ready line, so that whoever reads it may already send a signal.
    endOnTermination(*headless);
    auto bridge = startLoopbackBridge(options, events);
    if (!bridge) return bridge.error();
    startStartup(options, session);
    headless->waitForEnd();
    return {};
}

Status runWindow(const ShellOptions& options, EventHub& events, Session& session) {
    auto opened =
        WebViewWindow::open(options.window, options.page, options.methods, events, session, options.dataFolder);
    if (!opened) return opened.error();
    // Live for the process: call workers may still ask them for window actions after the loop has ended.
    static auto* window = opened->release();
    static auto* front = new WindowWithIndicator(*window, options.methods);
    session.attach(*front);
    if (options.instance) options.instance->onShowRequested([&session] { session.show(); });
    auto bridge = startLoopbackBridge(options, events);
    if (!bridge) return bridge.error();
    startStartup(options, session);
    window->run();
    return {};
}

}  // namespace

Status run(const ShellOptions& options) {
    // These outlive the run: startup and call workers may still use them while the process ends.
    static auto* events = new EventHub;
    static auto* session = new Session(*events, options.beforeClose);
    if (settings::enabled("QV_HEADLESS")) return runHeadless(options, *events, *session);
    return runWindow(options, *events, *session);
}

}  // namespace qv::shell
