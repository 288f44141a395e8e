// Drives the loopback bridge from tests: calls with their HTTP status and answer, and a reader of the event stream.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

struct BridgeAnswer {
    int status = 0;  // 0 when the request failed
    nlohmann::json body;
};

class BridgeClient {
public:
    BridgeClient(int port, std::string token) : port_(port), token_(std::move(token)) {}

    BridgeAnswer call(const std::string& method, const nlohmann::json& args) const;
    // A raw request: extra headers replace the defaults (Authorization, Host).
    BridgeAnswer post(const std::string& path, const std::string& body,
                      const std::map<std::string, std::string>& headers) const;
    BridgeAnswer get(const std::string& path, const std::map<std::string, std::string>& headers = {}) const;
    // The raw text of a GET answer.
    std::pair<int, std::string> getText(const std::string& path) const;

    int port() const { return port_; }
    const std::string& token() const { return token_; }

private:
    int port_;
    std::string token_;
};

// Reads /__qv/events on a thread of its own until destroyed.
class EventReader {
public:
    EventReader(int port, const std::string& token);
    ~EventReader();

    // Waits until the stream is open (its first line arrived). False when it did not open in time.
    bool waitUntilOpen();
    // Waits until at least `count` events arrived, at most `limit`; gives every event received so far.
    std::vector<nlohmann::json> waitForEvents(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20));
    std::vector<nlohmann::json> events();
    // Waits until the server ended the stream. False when it still runs.
    bool waitUntilClosed();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<void> client_;
    std::thread thread_;
};

}  // namespace qv::test
