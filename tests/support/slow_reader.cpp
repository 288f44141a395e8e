#include "support/slow_reader.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/loopback_listener.h"

namespace qv::test {
namespace {

using Clock = std::chrono::steady_clock;

void waitUntil(Clock::time_point when, const std::stop_token& stop) {
    while (!stop.stop_requested() && Clock::now() < when) {
        std::this_thread::sleep_for(std::min<Clock::duration>(when - Clock::now(), std::chrono::milliseconds(20)));
    }
}

// The Content-Length of a request head, 0 when it has none.
std::size_t contentLength(const std::string& head) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto field = lower.find("\r\ncontent-length:");
    if (field == std::string::npos) return 0;
    return std::stoul(lower.substr(field + std::strlen("\r\ncontent-length:")));
}

}  // namespace

SlowReader::SlowReader(Pace pace) : pace_(pace) {
    const auto listener = listenOnLoopback();
    socket_ = listener.socket;
    port_ = listener.port;
    if (socket_ >= 0) thread_ = std::jthread([this](const std::stop_token& stop) { serve(stop); });
}

SlowReader::~SlowReader() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
}

std::string SlowReader::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void SlowReader::serve(const std::stop_token& stop) {
    while (waitReadable(socket_, stop)) {
        const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        readOneRequest(connection, stop);
        ::close(connection);
    }
}

void SlowReader::readOneRequest(int connection, const std::stop_token& stop) {
    std::string head;
    char byte = 0;
    // The head byte by byte, so that not one byte of the body is read before its time.
    while (!head.ends_with("\r\n\r\n")) {
        if (!waitReadable(connection, stop) || ::recv(connection, &byte, 1, 0) != 1) return;
        head += byte;
    }
    const std::size_t length = contentLength(head);
    const std::size_t slice = std::max<std::size_t>(1, pace_.bytesPerSecond / 50);
    std::vector<char> buffer(slice);
    const auto started = Clock::now();
    std::size_t read = 0;
    while (read < length) {
        if (pace_.stopAfter && read >= *pace_.stopAfter) {
            waitUntil(Clock::time_point::max(), stop);
            return;
        }
        if (!waitReadable(connection, stop)) return;
        const auto got = ::recv(connection, buffer.data(), std::min(slice, length - read), 0);
        if (got <= 0) return;
        read += static_cast<std::size_t>(got);
        bodyBytesRead_ += static_cast<std::size_t>(got);
        waitUntil(started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                static_cast<double>(read) / static_cast<double>(pace_.bytesPerSecond))),
                  stop);
    }
    static constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(connection, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
}

}  // namespace qv::test
