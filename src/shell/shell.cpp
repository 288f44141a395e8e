#include "shell/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/guarded.h"
#include "core/log.h"
#include "core/settings.h"
#include "shell/frontend.h"
#include "shell/loopback_bridge.h"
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

int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    (void)!::write(terminationPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the run, whichever thread of the process receives them.
void endOnSignal(Frontend& frontend) {
    if (::pipe2(terminationPipe, O_CLOEXEC) != 0) return;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::thread([&frontend] {
        char byte = 0;
        while (::read(terminationPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        frontend.end();
    }).detach();
}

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
    endOnSignal(*headless);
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
    // Lives for the process: call workers may still ask it for window actions after the loop has ended.
    static auto* window = opened->release();
    session.attach(*window);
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
