// WebKitWebDriver run by a test: the service on a loopback port of its own, and its W3C WebDriver commands.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/app_process.h"

namespace qv::test {

struct DriverAnswer {
    int status = 0;  // 0 when no answer came
    nlohmann::json value;
};

class WebDriver {
public:
    // The service's program on PATH, when it is installed.
    static std::optional<std::filesystem::path> program();

    // Starts the service with `environment` applied on top of the test's own; the programs it starts inherit it.
    WebDriver(const std::filesystem::path& program, const std::map<std::string, std::string>& environment,
              const std::filesystem::path& workingDirectory);
    // Kills the programs it started that still run, then the service.
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    // Waits (bounded) until the service answers its status request.
    bool waitUntilReady();
    // Asks for a session on `binary`, started with no arguments.
    DriverAnswer newSession(const std::string& binary);
    // One command: `method` is GET, POST or DELETE; the body is sent with POST only.
    DriverAnswer command(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nlohmann::json::object());

    // The service's process; what the programs it starts print arrives on its output too.
    AppProcess& process() { return *process_; }

private:
    int port_;
    std::unique_ptr<AppProcess> process_;
};

}  // namespace qv::test
