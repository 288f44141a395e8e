// The end of the user's session on Windows: the system asks every top-level window (WM_QUERYENDSESSION), then tells
// it the session ends (WM_ENDSESSION) and may end the process as soon as every window has answered. A hidden window
// of ours, on a thread of its own so that it answers whatever the others do, stops the core before answering. The
// same window takes the installer's request to quit (WM_CLOSE) before it replaces the program's files.
#include <windows.h>

#include <string_view>

#include "core/guarded.h"
#include "core/log.h"
#include "shell/termination.h"
#include "shell/windows/hidden_window.h"

namespace qv::shell {
namespace {

// The installer finds running copies by this class.
constexpr const wchar_t* kSessionWindowClass = L"QuorvaneDesktopSession";

// Shared with the window's thread; lives as long as the process.
struct SessionEnd {
    ShellContext& session;
    std::function<void()> stop;
    bool stopped = false;  // the window's thread only
};

void stopAndQuit(SessionEnd& end, std::string_view why) {
    if (end.stopped) return;
    end.stopped = true;
    log::out("🛑 [SHELL] {} - stopping", why);
    guarded("[SHELL] Stop before the end", [&] { end.stop(); });
    end.session.quit();
}

LRESULT CALLBACK answer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* end = reinterpret_cast<SessionEnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_QUERYENDSESSION:
            // The session may end: the work is stopped when it does.
            return TRUE;
        case WM_ENDSESSION:
            // FALSE: another program refused, and the session goes on.
            if (wParam != FALSE && end != nullptr) stopAndQuit(*end, "The Windows session is ending");
            return 0;
        case WM_CLOSE:
            if (end != nullptr) stopAndQuit(*end, "Asked to quit");
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

void stopOnSessionEnd(ShellContext& session, std::function<void()> stop) {
    // Top-level (a message-only window is not asked) and never shown; no task-bar button.
    runHiddenWindow(
        {.className = kSessionWindowClass,
         .title = L"Quorvane",
         .answer = answer,
         .extendedStyle = WS_EX_TOOLWINDOW,
         .style = WS_POPUP,
         .state = new SessionEnd{session, std::move(stop)}},
        [](const std::string& reason) {
            log::out("⚠️ [SHELL] The end of the Windows session will not stop capture and sync first: {}", reason);
        });
}

}  // namespace qv::shell
