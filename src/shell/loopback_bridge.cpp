#include "shell/loopback_bridge.h"

#include <httplib.h>
#include <sodium.h>

#include <charconv>
#include <condition_variable>
#include <deque>
#include <set>

#include "app/page_messages.h"
#include "core/listen_in_background.h"
#include "core/log.h"
#include "shell/call_runner.h"
#include "shell/page_assets.h"

namespace qv::shell {
namespace {

constexpr const char* kJson = "application/json";
// Each event stream holds a handler thread for as long as the page is open.
constexpr std::size_t kHandlerThreads = 32;
// Bodies are read whole before a call is looked at; beyond this they are refused unread.
constexpr std::size_t kMaxBodyBytes = 4 * bridge::kMaxMessageBytes;

void answerText(httplib::Response& response, int status, const std::string& json) {
    response.status = status;
    response.set_content(json, kJson);
}

void answerJson(httplib::Response& response, int status, const bridge::Json& body) {
    answerText(response, status, bridge::encodeForPage(body));
}

void answerError(httplib::Response& response, int status, std::string_view text) {
    answerJson(response, status, {{"error", text}});
}

// One page's event stream: events queue here until the stream's handler writes them.
struct EventStream {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> messages;
    bool closed = false;

    void push(std::string message) {
        {
            std::lock_guard lock(mutex);
            messages.push_back(std::move(message));
        }
        changed.notify_one();
    }

    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        changed.notify_one();
    }
};

// A call's outcome as its worker hands it to the waiting request handler.
class PendingCall {
public:
    void finish(bridge::CallOutcome outcome) {
        {
            std::lock_guard lock(mutex_);
            outcome_ = std::move(outcome);
        }
        changed_.notify_one();
    }

    void abandon() {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        changed_.notify_one();
    }

    // The outcome, or nothing when the bridge stopped first.
    std::optional<bridge::CallOutcome> wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return abandoned_ || outcome_.has_value(); });
        return outcome_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<bridge::CallOutcome> outcome_;
    bool abandoned_ = false;
};

}  // namespace

Result<BridgeAddress> parseBridgeAddress(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return Error("bridge address must be HOST:PORT: " + std::string(text));
    BridgeAddress address;
    address.host = std::string(text.substr(0, colon));
    if (address.host == "localhost") address.host = "127.0.0.1";
    if (address.host != "127.0.0.1") return Error("bridge address must be on 127.0.0.1: " + std::string(text));
    const auto port = text.substr(colon + 1);
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
    if (error != std::errc() || end != port.data() + port.size() || address.port < 0 || address.port > 65535) {
        return Error("bridge address has no valid port: " + std::string(text));
    }
    return address;
}

bool sameToken(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size() || expected.empty()) return false;
    return sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

class LoopbackBridge::Server {
public:
    Server(std::shared_ptr<const bridge::MethodTable> methods, EventHub& events, Page page, std::string token,
           std::chrono::milliseconds stopGrace)
        : methods_(std::move(methods)),
          events_(events),
          page_(std::move(page)),
          token_(std::move(token)),
          stopGrace_(stopGrace) {
        http_.new_task_queue = [] { return new httplib::ThreadPool(kHandlerThreads); };
        http_.set_socket_options([this](socket_t socket) {
            httplib::default_socket_options(socket);
            listeningSocket_ = socket;
        });
        http_.set_payload_max_length(kMaxBodyBytes);
        http_.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
                if (response.status != 413) return httplib::Server::HandlerResponse::Unhandled;
                answerError(response, 413, fmt::format("request body larger than {} bytes", kMaxBodyBytes));
                return httplib::Server::HandlerResponse::Handled;
            }));
        // A handler's failure is that request's answer, never the end of the program.
        http_.set_exception_handler(
            [](const httplib::Request& request, httplib::Response& response, std::exception_ptr failure) {
                std::string what = "unknown exception";
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& exception) {
                    what = exception.what();
                } catch (...) {
                }
                log::out("❌ [BRIDGE] {} {} failed: {}", request.method, request.path, what);
                answerError(response, 500, "internal error: " + what);
            });
        http_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            return checkSender(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                                  : httplib::Server::HandlerResponse::Handled;
        });
        http_.Post("/__qv/call",
                   [this](const httplib::Request& request, httplib::Response& response) { call(request, response); });
        http_.Get("/__qv/events", [this](const httplib::Request& request, httplib::Response& response) {
            streamEvents(request, response);
        });
        http_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            servePage(request, response);
        });
    }

    Result<int> bind(const BridgeAddress& address) {
        int port = address.port;
        if (port == 0) {
            port = http_.bind_to_any_port(address.host);
            if (port < 0) return Error("failed to bind the bridge to " + address.host);
        } else if (!http_.bind_to_port(address.host, port)) {
            return Error("failed to bind the bridge to " + address.host + ":" + std::to_string(port));
        }
        // cpp-httplib listens with a backlog of 5: a burst of connections overflows it, and a connection whose
        // handshake was dropped sends its request only after retransmission, later than the server waits for it, so
        // the call ends with no answer. A second listen() raises the backlog of the listening socket (Winsock keeps
        // the first one: the Windows build compiles cpp-httplib with a larger backlog instead).
        ::listen(listeningSocket_, SOMAXCONN);
        origin_ = "http://" + address.host + ":" + std::to_string(port);
        host_ = address.host + ":" + std::to_string(port);
        return port;
    }

    std::thread serveInBackground() { return listenInBackground(http_); }

    void stop() {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        for (const auto& stream : streams_) stream->close();
        // Calls about to finish (QuitApp among them) still get their answer; a call still running after a short
        // grace is not waited for.
        callsDone_.wait_for(lock, stopGrace_, [&] { return pending_.empty(); });
        for (const auto& call : pending_) call->abandon();
        lock.unlock();
        http_.stop();
    }

private:
    // Pages of other sites may reach a loopback port too: only requests addressed to the bridge itself, and
    // (when a browser says where they come from) sent by its own page, get through.
    bool checkSender(const httplib::Request& request, httplib::Response& response) const {
        if (request.get_header_value("Host") != host_) {
            answerError(response, 403, "forbidden host");
            return false;
        }
        if (request.has_header("Origin") && request.get_header_value("Origin") != origin_) {
            answerError(response, 403, "forbidden origin");
            return false;
        }
        return true;
    }

    bool authorized(const httplib::Request& request) const {
        constexpr std::string_view bearer = "Bearer ";
        const std::string header = request.get_header_value("Authorization");
        if (header.rfind(bearer, 0) == 0) return sameToken(std::string_view(header).substr(bearer.size()), token_);
        return request.has_param("token") && sameToken(request.get_param_value("token"), token_);
    }

    void call(const httplib::Request& request, httplib::Response& response) {
        if (!authorized(request)) return answerError(response, 401, "unauthorized");
        auto message = bridge::parseMessage(request.body);
        auto call = message ? bridge::readCall(*message) : Result<bridge::CallMessage>(message.error());
        if (!call) {
            return answerError(response, 400,
                               R"(body must be {"method": "Name", "args": [...]}: )" + call.error().message());
        }
        if (!methods_->contains(call->method)) return answerError(response, 404, "unknown method: " + call->method);

        auto pending = std::make_shared<PendingCall>();
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return answerError(response, 503, "the bridge is stopping");
            pending_.insert(pending);
        }
        runCall(methods_, std::move(call->method), std::move(call->arguments),
                [pending](bridge::CallOutcome done) { pending->finish(std::move(done)); });
        auto outcome = pending->wait();
        {
            std::lock_guard lock(mutex_);
            pending_.erase(pending);
            callsDone_.notify_all();
        }
        if (!outcome) return answerError(response, 503, "the bridge is stopping");
        answerText(response, outcome->kind == bridge::CallOutcome::Kind::UnknownMethod ? 404 : 200,
                   bridge::encodeAnswer(*outcome));
    }

    void streamEvents(const httplib::Request& request, httplib::Response& response) {
        if (!authorized(request)) return answerError(response, 401, "unauthorized");
        auto stream = std::make_shared<EventStream>();
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return answerError(response, 503, "the bridge is stopping");
            streams_.insert(stream);
        }
        const auto subscription = events_.subscribe([stream](const Event& event) {
            stream->push("data: " + bridge::encodeForPage({{"name", event.name}, {"args", event.args}}) + "\n\n");
        });
        response.set_header("Cache-Control", "no-store");
        response.set_chunked_content_provider(
            "text/event-stream",
            [stream, opened = false](std::size_t, httplib::DataSink& sink) mutable {
                if (!opened) {
                    opened = true;
                    constexpr std::string_view hello = ": connected\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                std::unique_lock lock(stream->mutex);
                stream->changed.wait(lock, [&] { return stream->closed || !stream->messages.empty(); });
                if (stream->closed) return false;
                const std::string message = std::move(stream->messages.front());
                stream->messages.pop_front();
                lock.unlock();
                return sink.write(message.data(), message.size());
            },
            [this, stream, subscription](bool) {
                events_.unsubscribe(subscription);
                std::lock_guard lock(mutex_);
                streams_.erase(stream);
            });
    }

    void servePage(const httplib::Request& request, httplib::Response& response) {
        const EmbeddedFile* file = findFile(page_.files, request.path);
        if (file == nullptr) return answerError(response, 404, "not found: " + request.path);
        if (!isHtml(file->path)) {
            response.set_content(std::string(file->bytes), std::string(contentType(file->path)));
            return;
        }
        // The page carries the token to its runtime, so it is only given to whoever already holds it.
        if (!authorized(request)) {
            response.status = 401;
            response.set_content("Open this page as /?token=<QV_BRIDGE_TOKEN>.\n", "text/plain; charset=utf-8");
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(
            withScript(file->bytes, runtimeScript(Transport::Loopback, methods_->names(), page_.origins, token_)),
            std::string(contentType(file->path)));
    }

    std::shared_ptr<const bridge::MethodTable> methods_;
    EventHub& events_;
    Page page_;
    std::string token_;
    std::chrono::milliseconds stopGrace_;
    std::string host_;
    std::string origin_;
    httplib::Server http_;
    socket_t listeningSocket_ = INVALID_SOCKET;
    std::mutex mutex_;
    bool stopping_ = false;
    std::set<std::shared_ptr<EventStream>> streams_;
    std::set<std::shared_ptr<PendingCall>> pending_;
    std::condition_variable callsDone_;
};

LoopbackBridge::LoopbackBridge(std::shared_ptr<const bridge::MethodTable> methods, EventHub& events, Page page,
                               std::string token, std::chrono::milliseconds stopGrace)
    : server_(std::make_unique<Server>(std::move(methods), events, page, std::move(token), stopGrace)) {}

LoopbackBridge::~LoopbackBridge() { stop(); }

Result<int> LoopbackBridge::start(const BridgeAddress& address) {
    auto port = server_->bind(address);
    if (!port) return port.error();
    thread_ = server_->serveInBackground();
    log::out("🌐 [BRIDGE] Listening on http://127.0.0.1:{}", *port);
    return port;
}

void LoopbackBridge::stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

}  // namespace qv::shell
