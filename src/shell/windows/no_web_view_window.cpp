// The window of the Windows build needs the WebView2 SDK, which this build does not have: opening it fails with a
// text that says so, and the core runs headless with the loopback bridge instead (QV_HEADLESS=1).
#include "shell/web_view_window.h"

namespace qv::shell {

struct WebViewWindow::State {};

Result<std::unique_ptr<WebViewWindow>> WebViewWindow::open(const WindowOptions&, Page,
                                                           std::shared_ptr<const bridge::MethodTable>, EventHub&,
                                                           Session&, const std::filesystem::path&) {
    return Error("the window needs the WebView2 build of qv-desktop; set QV_HEADLESS=1 to run the core headless");
}

WebViewWindow::WebViewWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
WebViewWindow::~WebViewWindow() = default;
void WebViewWindow::run() {}
void WebViewWindow::end() {}
void WebViewWindow::minimize() {}
void WebViewWindow::show() {}

}  // namespace qv::shell
