// A window that is never shown, only sent messages to, with its message loop on a thread of its own: it answers
// whatever the program's other threads are doing (a headless run has no message loop at all).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace qv::shell {

struct HiddenWindow {
    const wchar_t* className;
    std::wstring title;
    WNDPROC answer;
    // HWND_MESSAGE for a message-only window; null for a top-level one (the only kind broadcasts reach).
    HWND parent = nullptr;
    DWORD extendedStyle = 0;
    DWORD style = 0;
    // What `answer` finds with GetWindowLongPtrW(window, GWLP_USERDATA); it must live as long as the process.
    void* state = nullptr;
};

// Creates the window on a new thread that runs its messages for as long as the process lasts, and returns at once.
// When the window cannot be created, `failed` is told why on that thread.
void runHiddenWindow(HiddenWindow window, std::function<void(const std::string& reason)> failed);

}  // namespace qv::shell
