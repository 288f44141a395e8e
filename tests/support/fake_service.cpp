#include "support/fake_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "core/listen_in_background.h"

namespace qv::test {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

RecordedRequest record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    const auto question = request.target.find('?');
    recorded.path = request.target.substr(0, question);
    if (question != std::string::npos) recorded.query = request.target.substr(question + 1);
    recorded.headers.assign(request.headers.begin(), request.headers.end());
    // httplib adds these to what it received; they were never on the wire.
    std::erase_if(recorded.headers, [](const auto& header) {
        return header.first == "REMOTE_ADDR" || header.first == "REMOTE_PORT" || header.first == "LOCAL_ADDR" ||
               header.first == "LOCAL_PORT";
    });
    recorded.body = request.body;
    return recorded;
}

}  // namespace

bool RecordedRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return lowerCase(header.first) == lowerCase(name); });
}

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [headerName, value] : headers) {
        if (lowerCase(headerName) == lowerCase(name)) return value;
    }
    return "";
}

std::vector<std::string> RecordedRequest::headerNames() const {
    std::vector<std::string> names;
    for (const auto& header : headers) names.push_back(lowerCase(header.first));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {
    otherwise_ = [](const RecordedRequest&) { return Answer{.status = 404, .body = ""}; };
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);
    server_->Options(".*", handler);
    server_->set_keep_alive_timeout(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        ADD_FAILURE() << "the fake service could not bind a port on 127.0.0.1";
        return;
    }
    listener_ = listenInBackground(*server_);
}

FakeService::~FakeService() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    if (listener_.joinable()) listener_.join();
}

std::string FakeService::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeService::on(const std::string& method, const std::string& path, std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    scripts_[{method, path}] = std::move(answers);
    answered_[{method, path}] = 0;
}

void FakeService::on(const std::string& method, const std::string& path, Answer answer) {
    on(method, path, std::vector<Answer>{std::move(answer)});
}

void FakeService::otherwise(std::function<Answer(const RecordedRequest&)> decide) {
    std::lock_guard lock(mutex_);
    otherwise_ = std::move(decide);
}

std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

RecordedRequest FakeService::onlyRequest() const {
    auto all = requests();
    EXPECT_EQ(all.size(), 1u) << "requests received";
    return all.empty() ? RecordedRequest{} : all.back();
}

Answer FakeService::decide(const RecordedRequest& request) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    const auto script = scripts_.find({request.method, request.path});
    if (script == scripts_.end() || script->second.empty()) {
        auto decideOtherwise = otherwise_;
        lock.unlock();
        return decideOtherwise(request);
    }
    std::size_t& turn = answered_[script->first];
    const Answer answer = script->second[std::min(turn, script->second.size() - 1)];
    ++turn;
    return answer;
}

void FakeService::pause(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    stopping_.wait_for(lock, wait, [this] { return stopped_; });
}

void FakeService::handle(const httplib::Request& request, httplib::Response& response) {
    const Answer answer = decide(record(request));
    if (answer.delay.count() > 0) pause(answer.delay);
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (answer.bodyDelay.count() == 0 && !answer.stallAfter && answer.trickle.count() == 0) {
        response.set_content(answer.body, answer.contentType);
        return;
    }
    response.set_content_provider(answer.body.size(), answer.contentType,
                                  [this, answer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      pause(offset == 0 ? answer.bodyDelay : answer.trickle);
                                      const std::size_t sent = answer.stallAfter.value_or(answer.body.size());
                                      if (offset >= sent) {
                                          pause(std::chrono::hours(24));
                                          return false;
                                      }
                                      const std::size_t chunk =
                                          answer.trickle.count() > 0 ? 1 : std::min(length, sent - offset);
                                      return sink.write(answer.body.data() + offset, chunk);
                                  });
}

}  // namespace qv::test
