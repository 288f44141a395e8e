// What the running shell offers the core: named events to the page and the few window actions. The shell hands it
// to `App::startup`; services that send events receive it from there.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "app/indicator_view.h"

namespace qv {

class ShellContext {
public:
    virtual ~ShellContext() = default;

    // Sends a named event; `payload` is the list of values the page's handlers receive as arguments. Any thread.
    virtual void emit(std::string_view name, nlohmann::ordered_json payload) = 0;
    // Asks the shell to end; it consults the before-close hook first, as it does for the window's close button.
    virtual void quit() = 0;
    virtual void minimize() = 0;
    virtual void show() = 0;
    // Shows whether the PC is being monitored in the notification area, where the desktop has one. Any thread.
    virtual void showIndicator(const IndicatorView& /*view*/) {}
};

}  // namespace qv
