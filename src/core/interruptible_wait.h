// Waits that a stop request ends, for every thread of the program that waits.
//
// They look at the stop token at short intervals instead of registering a std::stop_callback (which is what the
// standard library's stop_token overloads of condition_variable_any do): with MinGW's libstdc++ the destructor of a
// stop_callback whose callback another thread is running waits on a binary semaphore that can miss its wake-up, and
// then never returns.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qv {

// The longest a waiting thread takes to notice a stop request.
inline constexpr std::chrono::milliseconds kStopCheckInterval{20};

// Waits on `changed` until `ready()` holds, `deadline` passes or a stop is requested; `lock` holds `changed`'s mutex
// on entry and on return. Returns ready().
template <typename Clock, typename Duration, typename Predicate>
bool interruptibleWait(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                       const std::stop_token& stop, const std::chrono::time_point<Clock, Duration>& deadline,
                       Predicate ready) {
    while (!ready()) {
        if (stop.stop_requested()) return false;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        if (deadline - now <= kStopCheckInterval) {
            changed.wait_until(lock, deadline);
        } else {
            changed.wait_for(lock, kStopCheckInterval);
        }
    }
    return true;
}

// The same without a deadline.
template <typename Predicate>
bool interruptibleWait(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                       const std::stop_token& stop, Predicate ready) {
    return interruptibleWait(changed, lock, stop, std::chrono::steady_clock::time_point::max(), ready);
}

// Sleeps until `deadline`; false if a stop was requested first.
inline bool interruptibleSleepUntil(std::chrono::steady_clock::time_point deadline, const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kStopCheckInterval));
    }
    return false;
}

// Sleeps for `duration`; false if a stop was requested first.
inline bool interruptibleSleep(std::chrono::milliseconds duration, const std::stop_token& stop) {
    // In steps of at most a day: the clock's deadline arithmetic overflows for durations of centuries.
    while (duration.count() > 0) {
        const auto step = std::min<std::chrono::milliseconds>(duration, std::chrono::hours(24));
        if (!interruptibleSleepUntil(std::chrono::steady_clock::now() + step, stop)) return false;
        duration -= step;
    }
    return !stop.stop_requested();
}

}  // namespace qv
