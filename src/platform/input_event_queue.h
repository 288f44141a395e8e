// A bounded queue of input event types between the hook's thread and the one thread that counts them.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <vector>

#include "core/interruptible_wait.h"

namespace qv::platform {

class InputEventQueue {
public:
    explicit InputEventQueue(std::size_t capacity = 1024) : ring_(capacity) {}

    // Producer side, called inside the system's input hook: it never waits, since a hook that waits makes all input
    // on the machine lag (and Windows removes a low-level hook that keeps it waiting too long). An event that finds
    // the queue full or busy is tallied by type instead, so nothing is lost. False once the queue is closed.
    bool push(std::uint8_t type) {
        if (closed_.load(std::memory_order_acquire)) return false;
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock || size_ == ring_.size()) {
            spilled_[type].fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        ring_[(head_ + size_) % ring_.size()] = type;
        ++size_;
        // Waking costs a system call: only when the consumer really sleeps.
        if (consumerWaiting_) notEmpty_.notify_one();
        return true;
    }

    // Consumer side: waits for at least one event, then moves every queued or tallied event to `out` (tallied ones
    // after the queued ones, grouped by type). False when the stop was requested or the queue closed before an event
    // came.
    bool popAll(std::vector<std::uint8_t>& out, std::stop_token stop) {
        const std::size_t before = out.size();
        while (out.size() == before) {
            {
                std::unique_lock lock(mutex_);
                if (size_ == 0 && !anySpilled()) {
                    // A producer that found the lock taken just now tallied its event without waking anyone: the
                    // wait is bounded so that such an event is picked up within one poll.
                    consumerWaiting_ = true;
                    interruptibleWait(notEmpty_, lock, stop, std::chrono::steady_clock::now() + kPoll,
                                      [&] { return closed() || size_ > 0; });
                    consumerWaiting_ = false;
                }
                if (closed()) return false;
                for (; size_ > 0; --size_, head_ = (head_ + 1) % ring_.size()) out.push_back(ring_[head_]);
            }
            takeSpilled(out);
            if (out.size() == before && stop.stop_requested()) return false;
        }
        return true;
    }

    // Throws away whatever is queued and refuses everything from now on.
    void close() {
        std::lock_guard lock(mutex_);
        closed_.store(true, std::memory_order_release);
        size_ = 0;
        notEmpty_.notify_all();
    }

private:
    static constexpr std::chrono::milliseconds kPoll{50};

    bool closed() const { return closed_.load(std::memory_order_acquire); }

    bool anySpilled() const {
        for (const auto& count : spilled_)
            if (count.load(std::memory_order_relaxed) > 0) return true;
        return false;
    }

    void takeSpilled(std::vector<std::uint8_t>& out) {
        for (std::size_t type = 0; type < spilled_.size(); ++type) {
            const auto count = spilled_[type].exchange(0, std::memory_order_relaxed);
            out.insert(out.end(), count, static_cast<std::uint8_t>(type));
        }
    }

    std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::vector<std::uint8_t> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    bool consumerWaiting_ = false;
    std::atomic<bool> closed_ = false;
    // Events that found the queue full or its lock taken, counted by type.
    std::array<std::atomic<std::uint64_t>, 256> spilled_{};
};

}  // namespace qv::platform
