// The window of the Windows build: a top-level window hosting one WebView2 view that shows the embedded page from
// our own origin, carries the bridge as posted messages, and keeps the monitoring icon in the notification area.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/method_table.h"
#include "core/error.h"
#include "shell/event_hub.h"
#include "shell/frontend.h"
#include "shell/page_assets.h"
#include "shell/shell.h"
#include "shell/windows/webview2_loader.h"

namespace qv::shell {

// The page's origin: a host of ours that never reaches the network, since every request to it is answered from the
// embedded files. HTTPS makes it a secure context, which the camera needs; local storage is kept per origin.
inline constexpr const char* kWindowsPageOrigin = "https://qv-desktop.localhost";

class WebView2Window : public Frontend {
public:
    // Creates the window (not shown until `run`) and starts creating the web view, whose page's runtime offers
    // `methodNames`. The web view keeps its data under `dataFolder`. On the thread that will run the window.
    static Result<std::unique_ptr<WebView2Window>> open(const WebView2Loader& loader, const WindowOptions& options,
                                                        Page page, const std::vector<std::string>& methodNames,
                                                        EventHub& events, Session& session,
                                                        const std::filesystem::path& dataFolder);
    ~WebView2Window() override;

    // The page's calls go to `methods`; before `run`.
    void serve(std::shared_ptr<const bridge::MethodTable> methods);
    // Shows the window (or, without `showAtStart`, keeps it hidden behind the notification-area icon) and runs its
    // message loop until the window is gone; an error when the web view could not be created.
    Status run(bool showAtStart);

    void end() override;
    void minimize() override;
    void show() override;
    void showIndicator(const IndicatorView& view) override;

    struct State;

private:
    explicit WebView2Window(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qv::shell
