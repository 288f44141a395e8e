// One core per user and data folder on Windows: an exclusive lock on a file in the data folder, which the system
// releases when the process ends, however it ends. The instance holding it listens on a message-only window named
// after the data folder; a later start with a window asks it there to show its window, then ends.
#include "shell/single_instance.h"

#include <windows.h>

#include <cstdint>
#include <mutex>

#include "core/log.h"
#include "core/path_text.h"
#include "platform/windows/wide_text.h"
#include "shell/windows/hidden_window.h"

namespace qv::shell {
namespace {

constexpr const wchar_t* kListenerClass = L"QuorvaneDesktopInstance";
constexpr UINT kShowWindow = WM_APP + 1;
// A running instance whose message loop does not answer within this is taken for a hung one.
constexpr UINT kAskTimeoutMs = 5000;

// What the listener thread shares with the rest of the process; it lives as long as the process.
struct Listener {
    std::mutex mutex;
    std::function<void()> show;
};

// One listener name per data folder, so that two homes of one user (as tests have) are two applications.
std::wstring listenerName(const std::filesystem::path& dataFolder) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const wchar_t c : dataFolder.lexically_normal().wstring()) {
        hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
    }
    return platform::windows_impl::toWide(fmt::format("com.quorvane.Desktop.d{:016x}", hash));
}

LRESULT CALLBACK listen(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kShowWindow) return DefWindowProcW(window, message, wParam, lParam);
    auto* listener = reinterpret_cast<Listener*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    log::line("🪟 [SHELL] Another start asked for the window - showing it");
    std::function<void()> show;
    {
        std::lock_guard lock(listener->mutex);
        show = listener->show;
    }
    if (show) show();
    return 1;
}

// The listener's window, answering whatever the main thread does (a headless run waits without a message loop).
void startListening(Listener& listener, std::wstring name) {
    runHiddenWindow({.className = kListenerClass,
                     .title = std::move(name),
                     .answer = listen,
                     .parent = HWND_MESSAGE,
                     .state = &listener},
                    [](const std::string& reason) {
                        log::out("⚠️ [SHELL] A later start cannot hand over to this one: {}", reason);
                    });
}

// True when the running instance took the request to show its window.
bool askRunningWindow(const std::wstring& name) {
    const HWND listener = FindWindowExW(HWND_MESSAGE, nullptr, kListenerClass, name.c_str());
    if (listener == nullptr) return false;
    DWORD processId = 0;
    GetWindowThreadProcessId(listener, &processId);
    // This start is what the user just launched: it may hand the foreground on to the window it asks for.
    AllowSetForegroundWindow(processId);
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(listener, kShowWindow, 0, 0, SMTO_ABORTIFHUNG, kAskTimeoutMs, &answer) != 0 &&
           answer == 1;
}

}  // namespace

struct SingleInstance::State {
    HANDLE lockFile = INVALID_HANDLE_VALUE;
    Listener* listener = nullptr;

    ~State() {
        if (lockFile != INVALID_HANDLE_VALUE) CloseHandle(lockFile);
    }
};

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& dataFolder, bool withWindow) {
    auto state = std::make_unique<State>();
    const std::filesystem::path lockPath = dataFolder / "instance.lock";
    state->lockFile = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (state->lockFile == INVALID_HANDLE_VALUE) {
        // The store in the same folder reports the real trouble; a start is not refused over the lock alone.
        log::out("⚠️ [SHELL] Cannot open {}: Windows error {}", pathText(lockPath), GetLastError());
        return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
    }
    OVERLAPPED whole{};
    if (!LockFileEx(state->lockFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION) {
            if (withWindow && askRunningWindow(listenerName(dataFolder))) {
                log::line("ℹ️ Quorvane is already running - its window was asked to show");
            } else {
                log::out("ℹ️ Quorvane is already running for this user ({}) - not starting a second instance",
                         pathText(dataFolder));
            }
            return nullptr;
        }
        log::out("⚠️ [SHELL] Cannot lock {}: Windows error {}", pathText(lockPath), error);
        return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
    }
    // Shared with the listener thread, which outlives every object: it ends with the process.
    state->listener = new Listener;
    startListening(*state->listener, listenerName(dataFolder));
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
}

void SingleInstance::onShowRequested(std::function<void()> show) {
    if (state_->listener == nullptr) return;
    std::lock_guard lock(state_->listener->mutex);
    state_->listener->show = std::move(show);
}

}  // namespace qv::shell
