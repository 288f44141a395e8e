// The monitoring indicator in the desktop's notification area (StatusNotifierItem, through libayatana-appindicator):
// an icon and title that say whether the PC is being monitored, and a menu to show the window or quit.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "app/indicator_view.h"

namespace qv::shell {

class StatusIndicator {
public:
    struct Actions {
        std::function<void()> show;
        std::function<void()> quit;
        // The host that showed the item has gone (a panel restarting, say); on the main thread.
        std::function<void()> hostLost;
        // When the item is created no host is there to show it (no StatusNotifierWatcher on the session bus, or one
        // without a host: GNOME without its AppIndicator extension); on the main thread, once at most.
        std::function<void()> noHost;
    };

    // On the main thread, once GTK is initialised. The item registers with the session's StatusNotifierWatcher
    // whenever one is (or later comes) on the bus, and asks the watcher whether a host is there.
    explicit StatusIndicator(Actions actions);
    ~StatusIndicator();
    StatusIndicator(const StatusIndicator&) = delete;
    StatusIndicator& operator=(const StatusIndicator&) = delete;

    // Any thread.
    void display(const IndicatorView& view);
    // True while a notification-area host shows the item; any thread.
    bool hostPresent() const { return hostPresent_; }

    struct State;

private:
    std::unique_ptr<State> state_;
    std::atomic<bool> hostPresent_{false};
};

}  // namespace qv::shell
