#include "shell/windows/hidden_window.h"

#include <thread>

#include "platform/windows/wide_text.h"

namespace qv::shell {

void runHiddenWindow(HiddenWindow window, std::function<void(const std::string& reason)> failed) {
    std::thread([window = std::move(window), failed = std::move(failed)] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = window.answer;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = window.className;
        RegisterClassExW(&windowClass);
        const HWND handle = CreateWindowExW(window.extendedStyle, window.className, window.title.c_str(), window.style,
                                            0, 0, 0, 0, window.parent, nullptr, windowClass.hInstance, nullptr);
        if (handle == nullptr) {
            failed(platform::windows_impl::lastErrorText());
            return;
        }
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.state));
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }).detach();
}

}  // namespace qv::shell
