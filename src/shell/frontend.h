// What a shell front (the window, or nothing when headless) does for the shell context.
#pragma once

#include <functional>

#include "app/shell_context.h"
#include "shell/event_hub.h"

namespace qv::shell {

class Frontend {
public:
    virtual ~Frontend() = default;
    // Ends the shell's run; any thread.
    virtual void end() = 0;
    virtual void minimize() = 0;
    virtual void show() = 0;
    virtual void showIndicator(const IndicatorView& /*view*/) {}
};

// The context the application sees: events go to the hub, window actions to the front, quit asks the hook first.
class Session : public ShellContext {
public:
    explicit Session(EventHub& events) : events_(events) {}

    // Both before anything can ask the session for an action: before the main loop or the start-up task runs.
    void attach(Frontend& frontend) { frontend_ = &frontend; }
    void setBeforeClose(std::function<bool(ShellContext&)> beforeClose) { beforeClose_ = std::move(beforeClose); }
    // The close button's path: true when the hook keeps the shell running.
    bool keepOpen() { return beforeClose_ && beforeClose_(*this); }

    void emit(std::string_view name, nlohmann::ordered_json payload) override {
        events_.publish({std::string(name), std::move(payload)});
    }
    void quit() override {
        if (!keepOpen()) frontend_->end();
    }
    void minimize() override { frontend_->minimize(); }
    void show() override { frontend_->show(); }
    void showIndicator(const IndicatorView& view) override { frontend_->showIndicator(view); }

private:
    EventHub& events_;
    std::function<bool(ShellContext&)> beforeClose_;
    Frontend* frontend_ = nullptr;
};

}  // namespace qv::shell
