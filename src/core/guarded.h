// The top of a background thread's body, or of one round of its loop: an exception ends that round, not the process.
#pragma once

#include <exception>
#include <string_view>

#include "core/log.h"

namespace qv {

// Runs `body`; an exception it throws is printed as one line naming `what` ("❌ <what> failed: <reason>").
template <typename Body>
void guarded(std::string_view what, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& failure) {
        log::out("❌ {} failed: {}", what, failure.what());
    } catch (...) {
        log::out("❌ {} failed: unknown exception", what);
    }
}

}  // namespace qv
