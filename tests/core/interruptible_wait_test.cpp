#include "core/interruptible_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;

// A thread that waits on a condition nobody fulfils, until its stop.
class Waiter {
public:
    // `untilStarted`: returns once the thread is inside its wait, so that the stop finds it waiting.
    explicit Waiter(bool untilStarted) {
        thread_ = std::jthread([this](std::stop_token stop) {
            std::unique_lock lock(mutex_);
            waiting_ = true;
            changed_.notify_all();
            stopped_ = !interruptibleWait(changed_, lock, stop, [] { return false; });
        });
        if (!untilStarted) return;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_; });
    }
    void requestStop() { thread_.request_stop(); }
    // Once the thread ended: true when its wait ended because of the stop.
    bool stopped() {
        thread_.join();
        return stopped_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool stopped_ = false;
    std::jthread thread_;
};

TEST(InterruptibleWait, EveryStopEndsTheWait) {
    // 2000 stops, eight at a time: a wait that misses its stop does so only now and then, and then hangs here. Half
    // of the threads are stopped while they are still starting.
    for (int round = 0; round < 250; ++round) {
        std::vector<std::unique_ptr<Waiter>> waiters;
        for (int i = 0; i < 8; ++i) waiters.push_back(std::make_unique<Waiter>(i % 2 == 0));
        for (auto& waiter : waiters) waiter->requestStop();
        for (auto& waiter : waiters) ASSERT_TRUE(waiter->stopped()) << "round " << round;
    }
}

TEST(InterruptibleWait, EndsWhenReadyOrAtTheDeadline) {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    std::unique_lock lock(mutex);
    EXPECT_FALSE(interruptibleWait(changed, lock, std::stop_token(), std::chrono::steady_clock::now() + 30ms,
                                   [&] { return ready; }));
    EXPECT_TRUE(lock.owns_lock());

    std::jthread notifier([&] {
        std::lock_guard notifying(mutex);
        ready = true;
        changed.notify_all();
    });
    EXPECT_TRUE(interruptibleWait(changed, lock, std::stop_token(), [&] { return ready; }));
    EXPECT_TRUE(lock.owns_lock());
}

TEST(InterruptibleWait, ReadyWinsOverAnEarlierStop) {
    std::stop_source stop;
    stop.request_stop();
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_lock lock(mutex);
    EXPECT_TRUE(interruptibleWait(changed, lock, stop.get_token(), [] { return true; }));
    EXPECT_FALSE(interruptibleWait(changed, lock, stop.get_token(), [] { return false; }));
}

TEST(InterruptibleSleep, ElapsesWithoutAStop) {
    EXPECT_TRUE(interruptibleSleep(1ms, std::stop_token()));
    EXPECT_TRUE(interruptibleSleep(0ms, std::stop_token()));
    EXPECT_TRUE(interruptibleSleepUntil(std::chrono::steady_clock::now() - 1h, std::stop_token()));
}

TEST(InterruptibleSleep, AStopEndsEvenASleepOfCenturies) {
    std::stop_source early;
    early.request_stop();
    EXPECT_FALSE(interruptibleSleep(std::chrono::milliseconds::max(), early.get_token()));

    bool slept = true;
    std::jthread sleeper(
        [&](std::stop_token stop) { slept = interruptibleSleep(std::chrono::milliseconds::max(), stop); });
    sleeper.request_stop();
    sleeper.join();
    EXPECT_FALSE(slept);
}

}  // namespace
}  // namespace qv
