// A scripted HTTP server on 127.0.0.1 (a free port) for tests: it records every request as it arrived on the wire
// and answers what the test scripted, optionally late.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace qv::test {

struct RecordedRequest {
    std::string method;
    std::string path;   // as sent, still percent-encoded, without the query
    std::string query;  // as sent, without the "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    bool hasHeader(const std::string& name) const;
    // The first value of the header, or "" when it was not sent.
    std::string header(const std::string& name) const;
    // Every header name sent, in lower case, sorted.
    std::vector<std::string> headerNames() const;
};

struct Answer {
    int status = 200;
    std::string body{};
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers{};
    // Nothing is sent before this has passed.
    std::chrono::milliseconds delay{0};
    // The head goes out at once, the body only after this has passed.
    std::chrono::milliseconds bodyDelay{0};
    // Only this many bytes of the body go out; then the connection stays open and silent until the service ends.
    std::optional<std::size_t> stallAfter{};
    // The body goes out one byte at a time, this long apart.
    std::chrono::milliseconds trickle{0};
};

class FakeService {
public:
    FakeService();
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // "http://127.0.0.1:<port>"
    std::string origin() const;
    int port() const { return port_; }

    // Answers requests with this method and encoded path. Several answers are given in turn; the last one repeats.
    void on(const std::string& method, const std::string& path, std::vector<Answer> answers);
    void on(const std::string& method, const std::string& path, Answer answer);
    // Decides the answer of every request that no `on` script matches (404 with an empty body by default).
    void otherwise(std::function<Answer(const RecordedRequest&)> decide);

    std::vector<RecordedRequest> requests() const;
    // The only request received; fails the test when there was not exactly one.
    RecordedRequest onlyRequest() const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    Answer decide(const RecordedRequest& request);
    // Waits for the given time, or less when the service is shutting down.
    void pause(std::chrono::milliseconds wait);

    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::vector<RecordedRequest> requests_;
    std::map<std::pair<std::string, std::string>, std::vector<Answer>> scripts_;
    std::map<std::pair<std::string, std::string>, std::size_t> answered_;
    std::function<Answer(const RecordedRequest&)> otherwise_;
};

}  // namespace qv::test
