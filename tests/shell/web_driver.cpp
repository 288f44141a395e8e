#include "shell/web_driver.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qv::test {
namespace {

// A loopback port that is free now; the service binds it a moment later.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

std::optional<std::filesystem::path> WebDriver::program() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const auto candidate = std::filesystem::path(folder) / "WebKitWebDriver";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

WebDriver::WebDriver(const std::filesystem::path& program, const std::map<std::string, std::string>& environment,
                     const std::filesystem::path& workingDirectory)
    : port_(freePort()),
      process_(std::make_unique<AppProcess>(program.string(), environment, workingDirectory,
                                            std::vector<std::string>{"--port=" + std::to_string(port_)})) {}

WebDriver::~WebDriver() {
    // They write to the service's output: left running, they would keep its readers waiting.
    for (const pid_t program : process_->children()) ::kill(program, SIGKILL);
}

bool WebDriver::waitUntilReady() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (command("GET", "/status").status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

DriverAnswer WebDriver::newSession(const std::string& binary) {
    const nlohmann::json options{{"binary", binary}, {"args", nlohmann::json::array()}};
    return command("POST", "/session", {{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", options}}}}}});
}

DriverAnswer WebDriver::command(const std::string& method, const std::string& path, const nlohmann::json& body) {
    httplib::Client client("127.0.0.1", port_);
    // Generous: a session starts the whole program, which a loaded machine under the sanitizers makes slow.
    client.set_read_timeout(std::chrono::seconds(120));
    const auto result = [&] {
        if (method == "GET") return client.Get(path.c_str());
        if (method == "DELETE") return client.Delete(path.c_str());
        return client.Post(path.c_str(), body.dump(), "application/json");
    }();
    if (!result) return {};
    const auto answer = nlohmann::json::parse(result->body, nullptr, false);
    return {result->status, answer.is_object() && answer.contains("value") ? answer["value"] : answer};
}

}  // namespace qv::test
