// A bounded queue of input event types between the hook's thread and the one thread that counts them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <vector>

namespace qv::platform {

class InputEventQueue {
public:
    explicit InputEventQueue(std::size_t capacity = 1024) : ring_(capacity) {}

    // Producer side: waits while the queue is full, so no event is lost; false once the queue is closed.
    bool push(std::uint8_t type) {
        std::unique_lock lock(mutex_);
        if (size_ == ring_.size()) {
            ++producersWaiting_;
            notFull_.wait(lock, [&] { return closed_ || size_ < ring_.size(); });
            --producersWaiting_;
        }
        if (closed_) return false;
        ring_[(head_ + size_) % ring_.size()] = type;
        ++size_;
        // Waking costs a system call: only when the consumer really sleeps.
        if (consumerWaiting_) notEmpty_.notify_one();
        return true;
    }

    // Consumer side: waits for at least one event, then moves every queued event to `out`. False when the stop was
    // requested or the queue closed before an event came.
    bool popAll(std::vector<std::uint8_t>& out, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        if (size_ == 0) {
            consumerWaiting_ = true;
            notEmpty_.wait(lock, stop, [&] { return closed_ || size_ > 0; });
            consumerWaiting_ = false;
        }
        if (size_ == 0) return false;
        for (; size_ > 0; --size_, head_ = (head_ + 1) % ring_.size()) out.push_back(ring_[head_]);
        if (producersWaiting_ > 0) notFull_.notify_all();
        return true;
    }

    // Throws away whatever is queued and refuses everything from now on.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        size_ = 0;
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any notEmpty_;
    std::condition_variable_any notFull_;
    std::vector<std::uint8_t> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    int producersWaiting_ = 0;
    bool consumerWaiting_ = false;
    bool closed_ = false;
};

}  // namespace qv::platform
