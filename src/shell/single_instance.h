// One core per user and data folder: a second start must not run a second monitor and sync loop on the same store.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace qv::shell {

class SingleInstance {
public:
    // Claims the data folder for this process, for as long as the result lives. With a window and a session bus, an
    // instance already running is asked to show its window; otherwise a lock on a file in the data folder decides
    // (the system drops it when its process ends, however it ends). Null when another instance runs: one line has
    // been printed and this start should end.
    static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& dataFolder, bool withWindow);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // What a later start's request for the window does; runs on the main loop.
    void onShowRequested(std::function<void()> show);

    struct State;

private:
    explicit SingleInstance(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qv::shell
