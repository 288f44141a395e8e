// Fans the core's events out to every transport that delivers them to a page.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/method_table.h"

namespace qv::shell {

struct Event {
    std::string name;
    bridge::Json args;  // positional payload values
};

class EventHub {
public:
    using Listener = std::function<void(const Event&)>;

    // Listeners are called on the publishing thread and must not block.
    std::uint64_t subscribe(Listener listener);
    void unsubscribe(std::uint64_t id);
    void publish(const Event& event);

private:
    std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace qv::shell
