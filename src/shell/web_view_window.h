// The window: GTK 3 with one WebKitGTK view that shows the embedded page from app://localhost, carries the bound
// calls through a script-message handler and delivers the core's events to the page.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/method_table.h"
#include "core/error.h"
#include "shell/event_hub.h"
#include "shell/frontend.h"
#include "shell/page_assets.h"
#include "shell/shell.h"

namespace qv::shell {

class WebViewWindow : public Frontend {
public:
    // Starts loading the page, whose runtime offers `methodNames`, and leaves the window unshown until `run`. Fails
    // when there is no display to open the window on. The page's storage persists under `dataFolder`.
    static Result<std::unique_ptr<WebViewWindow>> open(const WindowOptions& options, Page page,
                                                       const std::vector<std::string>& methodNames, EventHub& events,
                                                       Session& session, const std::filesystem::path& dataFolder);
    ~WebViewWindow() override;

    // The page's calls go to `methods`; before `run`, which is what dispatches them.
    void serve(std::shared_ptr<const bridge::MethodTable> methods);
    // Shows the window (unless `showWindow` is false: then `show` does) and runs the main loop until the window is
    // gone. `afterFirstLoad` runs on the main thread once, when the loop is idle after the page's first load has
    // finished.
    void run(std::function<void()> afterFirstLoad, bool showWindow);

    void end() override;
    void minimize() override;
    // Takes the window off the screen and the task bar; `show` brings it back.
    void hide();
    void show() override;

    struct State;

private:
    explicit WebViewWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qv::shell
