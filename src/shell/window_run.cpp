#include "shell/window_run.h"

#include <atomic>
#include <memory>
#include <optional>

#include "core/log.h"
#include "shell/call_runner.h"
#include "shell/main_thread.h"
#include "shell/status_indicator.h"
#include "shell/web_view_window.h"

namespace qv::shell {
namespace {

// The window with the monitoring indicator beside it. The indicator's D-Bus work would hold up the window's first
// paint, so it is created once the page has loaded; until then minimising iconifies, and the latest view waits.
// While a notification-area host shows the indicator, minimising hides the window there; without one the window is
// iconified to the task bar. A window that starts hidden counts as hidden to the indicator.
class WindowWithIndicator : public Frontend {
public:
    WindowWithIndicator(WebViewWindow& window, std::shared_ptr<const bridge::MethodTable> methods, bool startHidden)
        : window_(window), methods_(std::move(methods)), hidden_(startHidden) {}

    // On the main thread.
    void createIndicator() {
        // The menu goes the page's way: the same bound methods, on workers of their own.
        indicator_ = std::make_unique<StatusIndicator>(StatusIndicator::Actions{
            .show = [methods = methods_] { runCall(methods, "RestoreFromTray", bridge::Json::array(), ignoreOutcome); },
            .quit = [methods = methods_] { runCall(methods, "QuitApp", bridge::Json::array(), ignoreOutcome); },
            .hostLost = [this] { bringBackHidden(); },
            .noHost = [this] { withoutHost(); }});
        if (latestView_) indicator_->display(*latestView_);
    }

    void end() override { window_.end(); }
    // Decided on the main thread, after the indicator has heard whatever its host said before this request.
    void minimize() override {
        onMainThread([this] {
            if (indicator_ && indicator_->hostPresent()) {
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
    void showIndicator(const IndicatorView& view) override {
        onMainThread([this, view] {
            latestView_ = view;
            if (indicator_) indicator_->display(view);
        });
    }

private:
    static void ignoreOutcome(bridge::CallOutcome) {}

    void withoutHost() {
        log::line(
            "⚠️ [INDICATOR] No status-notifier host on this desktop: the monitoring indicator cannot be seen (on "
            "GNOME, install and enable the AppIndicator extension, gnome-shell-extension-appindicator)");
        bringBackHidden();
    }

    // A window hidden to a host that has gone (or was never there) would be out of reach: it comes back to the task
    // bar, iconified.
    void bringBackHidden() {
        if (!hidden_.exchange(false)) return;
        window_.show();
        window_.minimize();
    }

    WebViewWindow& window_;
    std::shared_ptr<const bridge::MethodTable> methods_;
    std::atomic<bool> hidden_{false};
    // Main thread only.
    std::unique_ptr<StatusIndicator> indicator_;
    std::optional<IndicatorView> latestView_;
};

}  // namespace

Status runWindow(const ShellOptions& options, EventHub& events, Session& session,
                 const std::function<Status(const Core&)>& begin) {
    auto building = buildCoreBeside(options);
    auto opened =
        WebViewWindow::open(options.window, options.page, options.methodNames, events, session, options.dataFolder);
    // Nothing of the page or the window reaches the core before the main loop.
    const auto core = building.get();
    if (!core) return {};
    if (!opened) return opened.error();
    // Live for the process: call workers may still ask them for window actions after the loop has ended.
    static auto* window = opened->release();
    static auto* front = new WindowWithIndicator(*window, core->methods, options.startMinimized);
    window->serve(core->methods);
    session.attach(*front);
    if (options.instance) options.instance->onShowRequested([&session] { session.show(); });
    if (auto begun = begin(*core); !begun) return begun;
    window->run([] { front->createIndicator(); }, !options.startMinimized);
    return {};
}

}  // namespace qv::shell
