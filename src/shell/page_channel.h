// The bridge over a web view whose page and host only post messages to each other (WebView2): the page's calls,
// readiness and link requests come in as JSON texts, and answers and events go out as JSON texts. Calls carry an
// identifier of the page's choosing, which their answer repeats. Everything but the calls' own work runs on the
// window's thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/method_table.h"
#include "shell/event_hub.h"

namespace qv::shell {

// The web view as the channel sees it; on the window's thread.
class PagePort {
public:
    virtual ~PagePort() = default;
    // Hands one JSON text to the page's message listeners.
    virtual void post(const std::string& json) = 0;
};

class PageChannel {
public:
    struct Hooks {
        // Runs a task on the window's thread; any thread.
        std::function<void(std::function<void()>)> onWindowThread;
        // Opens an address in the user's browser (the addresses allowed for that are checked here first).
        std::function<void(const std::string&)> openExternally;
    };

    // Messages count only from pages on `origin`. The channel must outlive the calls it starts: it lives as long as
    // the process.
    PageChannel(PagePort& port, std::string origin, Hooks hooks);

    // The page's calls go to `methods`; until then they are answered with an error.
    void serve(std::shared_ptr<const bridge::MethodTable> methods);
    // One message of the page at `sourceUri`.
    void receive(std::string_view sourceUri, std::string_view text);
    // An event of the core: delivered at once to a ready page, otherwise kept until the page says it is ready.
    void deliver(const Event& event);
    // A new document is loading: it has no listeners until its runtime says it is ready.
    void documentStarted() { pageReady_ = false; }

private:
    void refuse(const std::string& reason, const bridge::Json& id);
    void answer(const bridge::Json& id, const bridge::CallOutcome& outcome);

    PagePort& port_;
    std::string origin_;
    Hooks hooks_;
    std::shared_ptr<const bridge::MethodTable> methods_;
    bool pageReady_ = false;
    std::deque<Event> queuedEvents_;
};

// Events wait for the page only this far; a page that never becomes ready must not grow the queue forever.
inline constexpr std::size_t kMaxQueuedEvents = 256;

}  // namespace qv::shell
