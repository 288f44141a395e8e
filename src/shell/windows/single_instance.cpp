// One core per user and data folder on Windows: an exclusive lock on a file in the data folder, which the system
// releases when the process ends, however it ends. There is no window yet to hand a second start over to.
#include "shell/single_instance.h"

#include <windows.h>

#include "core/log.h"
#include "core/path_text.h"

namespace qv::shell {

struct SingleInstance::State {
    HANDLE lockFile = INVALID_HANDLE_VALUE;
    std::function<void()> show;

    ~State() {
        if (lockFile != INVALID_HANDLE_VALUE) CloseHandle(lockFile);
    }
};

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& dataFolder, bool /*withWindow*/) {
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
            log::out("ℹ️ Quorvane is already running for this user ({}) - not starting a second instance",
                     pathText(dataFolder));
            return nullptr;
        }
        log::out("⚠️ [SHELL] Cannot lock {}: Windows error {}", pathText(lockPath), error);
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
}

void SingleInstance::onShowRequested(std::function<void()> show) { state_->show = std::move(show); }

}  // namespace qv::shell
