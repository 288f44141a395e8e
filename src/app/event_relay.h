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

    // One event with its single argument.
    void emit(const std::string& name, const nlohmann::json& argument) {
        std::lock_guard lock(mutex_);
        if (context_ != nullptr)
            context_->emit(name, nlohmann::ordered_json::array({nlohmann::ordered_json(argument)}));
    }

private:
    std::mutex mutex_;
    ShellContext* context_ = nullptr;
};

}  // namespace qv
