// Events of the background services reach the page through the shell's context, which exists only from `startup` on;
// until then they are dropped.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/shell_context.h"

namespace qv {

class EventRelay {
public:
    void attach(ShellContext& context) {
        std::lock_guard lock(mutex_);
        context_ = &context;
    }

    // One event with the list of values the page's handlers receive as arguments.
    void emit(const std::string& name, const nlohmann::ordered_json& args) {
        std::lock_guard lock(mutex_);
        if (context_ != nullptr) context_->emit(name, args);
    }

private:
    std::mutex mutex_;
    ShellContext* context_ = nullptr;
};

}  // namespace qv
