#include "shell/bridge_client.h"

#include <httplib.h>

namespace qv::test {
namespace {

httplib::Headers headersWith(const std::map<std::string, std::string>& defaults,
                             const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> merged = defaults;
    for (const auto& [name, value] : extra) merged[name] = value;
    httplib::Headers headers;
    for (const auto& [name, value] : merged) headers.emplace(name, value);
    return headers;
}

BridgeAnswer answerOf(const httplib::Result& result) {
    if (!result) return {};
    return {result->status, nlohmann::json::parse(result->body, nullptr, false)};
}

}  // namespace

BridgeAnswer BridgeClient::call(const std::string& method, const nlohmann::json& args) const {
    return post("/__qv/call", nlohmann::json{{"method", method}, {"args", args}}.dump(), {});
}

BridgeAnswer BridgeClient::post(const std::string& path, const std::string& body,
                                const std::map<std::string, std::string>& headers) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(std::chrono::seconds(30));
    const auto host = "127.0.0.1:" + std::to_string(port_);
    return answerOf(client.Post(path.c_str(),
                                headersWith({{"Authorization", "Bearer " + token_}, {"Host", host}}, headers), body,
                                "application/json"));
}

BridgeAnswer BridgeClient::get(const std::string& path, const std::map<std::string, std::string>& headers) const {
    httplib::Client client("127.0.0.1", port_);
    const auto host = "127.0.0.1:" + std::to_string(port_);
    return answerOf(client.Get(path.c_str(), headersWith({{"Host", host}}, headers)));
}

std::pair<int, std::string> BridgeClient::getText(const std::string& path) const {
    httplib::Client client("127.0.0.1", port_);
    auto result = client.Get(path.c_str());
    if (!result) return {0, ""};
    return {result->status, result->body};
}

struct EventReader::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool ended = false;
    std::string pending;
    std::vector<nlohmann::json> events;
};

EventReader::EventReader(int port, const std::string& token) : shared_(std::make_shared<Shared>()) {
    auto client = std::make_shared<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(std::chrono::hours(1));
    client_ = client;
    thread_ = std::thread([shared = shared_, client, token] {
        client->Get(("/__qv/events?token=" + token).c_str(), [&](const char* data, size_t length) {
            std::lock_guard lock(shared->mutex);
            shared->open = true;
            shared->pending.append(data, length);
            for (auto end = shared->pending.find("\n\n"); end != std::string::npos;
                 end = shared->pending.find("\n\n")) {
                const std::string message = shared->pending.substr(0, end);
                shared->pending.erase(0, end + 2);
                if (message.rfind("data: ", 0) == 0) {
                    shared->events.push_back(nlohmann::json::parse(message.substr(6)));
                }
            }
            shared->changed.notify_all();
            return true;
        });
        std::lock_guard lock(shared->mutex);
        shared->ended = true;
        shared->changed.notify_all();
    });
}

EventReader::~EventReader() {
    std::static_pointer_cast<httplib::Client>(client_)->stop();
    thread_.join();
}

bool EventReader::waitUntilOpen() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return shared_->open || shared_->ended; });
    return shared_->open;
}

std::vector<nlohmann::json> EventReader::waitForEvents(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, limit, [&] { return shared_->events.size() >= count || shared_->ended; });
    return shared_->events;
}

bool EventReader::waitUntilClosed() {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return shared_->ended; });
}

std::vector<nlohmann::json> EventReader::events() {
    std::lock_guard lock(shared_->mutex);
    return shared_->events;
}

}  // namespace qv::test
