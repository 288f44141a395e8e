// Events for the page from services that exist before the shell runs: they are dropped until `startup` connects
// the shell, then go to it from any thread.
#pragma once

#include <mutex>
#include <string>

#include "app/shell_context.h"

namespace qv {

class EventRelay {
public:
    void connect(ShellContext* shell) {
        std::lock_guard lock(mutex_);
        shell_ = shell;
    }
    void emit(const std::string& name, const nlohmann::ordered_json& args) {
        std::lock_guard lock(mutex_);
        if (shell_ != nullptr) shell_->emit(name, args);
    }

private:
    std::mutex mutex_;
    ShellContext* shell_ = nullptr;
};

}  // namespace qv
