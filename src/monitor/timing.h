// Time, waiting and chance as the monitor's loops see them, replaceable so that tests neither wait nor depend on luck.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "core/time_text.h"

namespace qv::monitor {

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Waits for the duration; returns false at once when the stop is requested first.
    virtual bool sleepFor(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform whole number from low to high, both included.
    virtual int uniform(int low, int high) = 0;
};

// The time in the local zone, laid out by strftime's format.
std::string localTimeText(TimePoint time, const char* format);

std::shared_ptr<Clock> systemClock();
std::shared_ptr<Sleeper> systemSleeper();
// Seeded once, when first asked for.
std::shared_ptr<RandomSource> processRandom();

}  // namespace qv::monitor
