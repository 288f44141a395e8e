// Runs a bound cpp-httplib server on a thread of its own.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace qv {

// The library's stop() does nothing until the serving loop has begun, so a stop sent right after start would be
// lost and the join would hang: this returns only once the loop runs (or has already ended).
template <class HttpServer>
std::thread listenInBackground(HttpServer& server) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread listener([&server, ended] {
        server.listen_after_bind();
        *ended = true;
    });
    while (!server.is_running() && !*ended) std::this_thread::yield();
    return listener;
}

}  // namespace qv
