// Settings the core reads from its environment (filled from .env at start): origins, development switches and the
// time scale that shortens every fixed wait for end-to-end runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qv::settings {

// The setting's value, or the fallback when it is unset or empty.
std::string text(const char* name, std::string_view fallback = {});

// True when the setting is "1" or "true".
bool enabled(const char* name);

// The setting as a finite number above 0, or none when it is unset or anything else.
std::optional<double> positiveNumber(const char* name);

// QV_TIME_SCALE: every fixed wait of the core (not the time limits of requests) is divided by it. 1 unless set
// to a positive number.
double timeScale();

// A fixed wait of the core after the time scale is applied.
std::chrono::milliseconds scaled(std::chrono::milliseconds wait);

}  // namespace qv::settings
