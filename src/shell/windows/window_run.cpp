// The shell's run with a window on Windows: WebView2 in a window of ours, with the icon in the notification area.
// Without the WebView2 Runtime nothing is opened: a message box says what to install and the process ends with
// kNoWebViewStatus, before the store is touched.
#include "shell/window_run.h"

#include <windows.h>

#include <cstdlib>

#include "core/log.h"
#include "platform/windows/wide_text.h"
#include "shell/windows/webview2_loader.h"
#include "shell/windows/webview2_window.h"

namespace qv::shell {
namespace {

// The exit status of a start on a PC without a usable WebView2 (no runtime, or no loader beside the program).
constexpr int kNoWebViewStatus = 3;

// A program without a console has no other way to tell the person who started it.
void tellUser(const std::string& message) {
    MessageBoxW(nullptr, platform::windows_impl::toWide(message).c_str(),
                platform::windows_impl::toWide(kMessageBoxTitle).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

[[noreturn]] void endWithoutWebView(const std::string& reason, const std::string& message) {
    log::errorLine("Error: " + reason);
    tellUser(message);
    std::exit(kNoWebViewStatus);
}

// The loader and a runtime it finds, or the end of this start.
WebView2Loader usableWebView2() {
    auto loader = loadWebView2();
    if (!loader) {
        endWithoutWebView(loader.error().message(),
                          "Quorvane cannot start: " + loader.error().message() + ".\n\nReinstall Quorvane.");
    }
    auto version = installedRuntimeVersion(*loader);
    if (!version) endWithoutWebView(version.error().message(), kRuntimeMissingText);
    log::out("ℹ️ [SHELL] WebView2 Runtime {}", *version);
    return *loader;
}

}  // namespace

Status runWindow(const ShellOptions& options, EventHub& events, Session& session,
                 const std::function<Status(const Core&)>& begin) {
    const WebView2Loader loader = usableWebView2();
    // WebView2 needs a single-threaded apartment on the window's thread.
    if (const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(result)) {
        return Error("failed to open the window: COM did not start (" + std::to_string(result) + ")");
    }
    auto building = buildCoreBeside(options);
    auto opened = WebView2Window::open(loader, options.window, options.page, options.methodNames, events, session,
                                       options.dataFolder);
    // Nothing of the page or the window reaches the core before the main loop.
    const auto core = building.get();
    if (!core) return {};
    if (!opened) return opened.error();
    // Live for the process: call workers may still ask it for window actions after the loop has ended.
    static auto* window = opened->release();
    window->serve(core->methods);
    session.attach(*window);
    if (options.instance) options.instance->onShowRequested([&session] { session.show(); });
    if (auto begun = begin(*core); !begun) return begun;
    auto ran = window->run(!options.startMinimized);
    if (!ran) tellUser("Quorvane cannot show its window: " + ran.error().message() + ".");
    return ran;
}

}  // namespace qv::shell
