#include "shell/app_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "support/process.h"

namespace qv::test {

struct AppProcess::Output {
    std::mutex mutex;
    std::condition_variable changed;
    std::string out;
    std::string err;
    int open = 2;  // streams not yet at their end
};

AppProcess::AppProcess(const std::string& program, const std::map<std::string, std::string>& environment,
                       const std::filesystem::path& workingDirectory, const std::vector<std::string>& arguments)
    : output_(std::make_shared<Output>()) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    auto envText = mergedEnvironment(environment);
    std::vector<char*> envp;
    for (auto& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvText) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);

    for (const auto& [fd, target] : {std::pair{out[0], &Output::out}, std::pair{err[0], &Output::err}}) {
        readers_.emplace_back([output = output_, fd = fd, target = target] {
            char buffer[4096];
            ssize_t count = 0;
            while ((count = ::read(fd, buffer, sizeof buffer)) > 0) {
                std::lock_guard lock(output->mutex);
                ((*output).*target).append(buffer, static_cast<std::size_t>(count));
                output->changed.notify_all();
            }
            ::close(fd);
            std::lock_guard lock(output->mutex);
            --output->open;
            output->changed.notify_all();
        });
    }
}

AppProcess::~AppProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (auto& reader : readers_) reader.join();
}

bool AppProcess::waitForOutput(const std::string& text) {
    std::unique_lock lock(output_->mutex);
    output_->changed.wait_for(lock, std::chrono::seconds(60),
                              [&] { return output_->out.find(text) != std::string::npos || output_->open == 0; });
    return output_->out.find(text) != std::string::npos;
}

std::optional<int> AppProcess::waitForBridge() {
    const std::string ready = "🌐 [BRIDGE] Listening on http://127.0.0.1:";
    if (!waitForOutput(ready)) return std::nullopt;
    std::lock_guard lock(output_->mutex);
    std::smatch match;
    const std::regex line("🌐 \\[BRIDGE\\] Listening on http://127\\.0\\.0\\.1:([0-9]+)\n");
    if (!std::regex_search(output_->out, match, line)) return std::nullopt;
    return std::stoi(match[1]);
}

std::optional<int> AppProcess::waitForExit(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reaped_ = true;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

void AppProcess::signal(int number) { ::kill(pid_, number); }

std::vector<pid_t> AppProcess::children() const {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;) pids.push_back(child);
    }
    return pids;
}

std::string AppProcess::standardOutput() {
    std::lock_guard lock(output_->mutex);
    return output_->out;
}

std::string AppProcess::standardError() {
    std::lock_guard lock(output_->mutex);
    return output_->err;
}

}  // namespace qv::test
