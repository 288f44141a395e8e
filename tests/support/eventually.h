// Waiting for what another program does in its own time (a server's socket, a window manager, a compositor's timer).
#pragma once

#include <chrono>
#include <thread>

namespace qv::test {

// True once `condition` holds, asked every 20 ms for up to ten seconds; false if it never did.
template <typename Condition>
bool eventually(Condition condition) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace qv::test
