#include "shell/shell.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/guarded.h"
#include "core/log.h"
#include "core/settings.h"
#include "shell/frontend.h"
#include "shell/loopback_bridge.h"
#include "shell/termination.h"
#include "shell/window_run.h"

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

// The loopback bridge when both of its settings are given.
Result<std::unique_ptr<LoopbackBridge>> startLoopbackBridge(const ShellOptions& options, const Core& core,
                                                            EventHub& events) {
    const std::string address = settings::text("QV_BRIDGE_ADDR");
    const std::string token = settings::text("QV_BRIDGE_TOKEN");
    if (address.empty() && token.empty()) return std::unique_ptr<LoopbackBridge>();
    if (address.empty() || token.empty()) {
        log::line("⚠️ [BRIDGE] QV_BRIDGE_ADDR and QV_BRIDGE_TOKEN must both be set; the loopback bridge stays off");
        return std::unique_ptr<LoopbackBridge>();
    }
    auto parsed = parseBridgeAddress(address);
    if (!parsed) return wrap("failed to start the bridge", parsed.error());
    auto bridge = std::make_unique<LoopbackBridge>(core.methods, events, options.page, token);
    if (auto port = bridge->start(*parsed); !port) return wrap("failed to start the bridge", port.error());
    return bridge;
}

// The core's part of a run, once its front is attached: the close hook, the loopback bridge and the start-up task.
Status beginCore(const ShellOptions& options, const Core& core, EventHub& events, Session& session,
                 std::unique_ptr<LoopbackBridge>& bridge) {
    session.setBeforeClose(core.beforeClose);
    if (core.stop) stopOnSessionEnd(session, core.stop);
    auto started = startLoopbackBridge(options, core, events);
    if (!started) return started.error();
    bridge = std::move(*started);
    if (core.startup) {
        std::thread([startup = core.startup, &session] {
            guarded("[STARTUP] Start-up", [&] { startup(session); });
        }).detach();
    }
    return {};
}

Status runHeadless(const ShellOptions& options, EventHub& events, Session& session) {
    const auto core = options.buildCore();
    if (!core) return {};
    // Lives for the process: a late quit request or signal may still reach it.
    static auto* headless = new Headless;
    session.attach(*headless);
    // Before the ready line, so that whoever reads it may already send a signal.
    endOnTermination(*headless);
    std::unique_ptr<LoopbackBridge> bridge;
    if (auto begun = beginCore(options, *core, events, session, bridge); !begun) return begun;
    headless->waitForEnd();
    return {};
}

}  // namespace

Status run(const ShellOptions& options) {
    // These outlive the run: startup and call workers may still use them while the process ends.
    static auto* events = new EventHub;
    static auto* session = new Session(*events);
    if (settings::enabled("QV_HEADLESS")) return runHeadless(options, *events, *session);
    std::unique_ptr<LoopbackBridge> bridge;
    return runWindow(options, *events, *session,
                     [&](const Core& core) { return beginCore(options, core, *events, *session, bridge); });
}

}  // namespace qv::shell
