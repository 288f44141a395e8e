#include "monitor/timing.h"

#include <ctime>
#include <mutex>
#include <random>

#include "core/interruptible_wait.h"

namespace qv::monitor {
namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() override {
        return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    }
};

class SystemSleeper final : public Sleeper {
public:
    bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop) override {
        return interruptibleSleep(duration, stop);
    }
};

class SeededRandom final : public RandomSource {
public:
    int uniform(int low, int high) override {
        std::lock_guard lock(mutex_);
        return std::uniform_int_distribution<int>(low, high)(engine_);
    }

private:
    std::mutex mutex_;
    std::mt19937_64 engine_{std::random_device{}()};
};

}  // namespace

std::string localTimeText(TimePoint time, const char* format) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::system_clock::duration>(time));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

std::shared_ptr<Clock> systemClock() { return std::make_shared<SystemClock>(); }
std::shared_ptr<Sleeper> systemSleeper() { return std::make_shared<SystemSleeper>(); }

std::shared_ptr<RandomSource> processRandom() {
    static const auto random = std::make_shared<SeededRandom>();
    return random;
}

}  // namespace qv::monitor
