#include "shell/event_hub.h"

#include <vector>

namespace qv::shell {

std::uint64_t EventHub::subscribe(Listener listener) {
    std::lock_guard lock(mutex_);
    const auto id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void EventHub::unsubscribe(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

void EventHub::publish(const Event& event) {
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
    }
    for (const auto& listener : listeners) listener(event);
}

}  // namespace qv::shell
