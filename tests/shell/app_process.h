// The real program started by a test: its environment and working directory, its output as it arrives, the
// bridge port from its ready line, and its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

class AppProcess {
public:
    // `environment` applies on top of the test's own; an empty value unsets the variable.
    AppProcess(const std::string& program, const std::map<std::string, std::string>& environment,
               const std::filesystem::path& workingDirectory, const std::vector<std::string>& arguments = {});
    // Kills the program when it still runs.
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // The port of the ready line, or nothing when the program ended first.
    std::optional<int> waitForBridge();
    // Waits for a line of standard output that contains `text`. False when the program ended first.
    bool waitForOutput(const std::string& text);
    // The exit status, or nothing when it did not end within the limit (or ended by a signal).
    std::optional<int> waitForExit(std::chrono::seconds limit = std::chrono::seconds(30));
    void signal(int number);
    pid_t pid() const { return pid_; }
    // The processes it has started and not yet reaped.
    std::vector<pid_t> children() const;

    std::string standardOutput();
    std::string standardError();

private:
    struct Output;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::shared_ptr<Output> output_;
    std::vector<std::thread> readers_;
};

}  // namespace qv::test
