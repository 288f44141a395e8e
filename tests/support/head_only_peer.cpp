#include "support/head_only_peer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "support/loopback_listener.h"

namespace qv::test {

HeadOnlyPeer::HeadOnlyPeer(std::string reply, Then then) : reply_(std::move(reply)), then_(then) {
    const auto listener = listenOnLoopback();
    socket_ = listener.socket;
    port_ = listener.port;
    if (socket_ >= 0) thread_ = std::jthread([this](const std::stop_token& stop) { serve(stop); });
}

HeadOnlyPeer::~HeadOnlyPeer() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
}

std::string HeadOnlyPeer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HeadOnlyPeer::serve(const std::stop_token& stop) {
    std::vector<int> silent;
    while (waitReadable(socket_, stop)) {
        const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::string head;
        char byte = 0;
        while (!head.ends_with("\r\n\r\n") && waitReadable(connection, stop) && ::recv(connection, &byte, 1, 0) == 1) {
            head += byte;
        }
        (void)::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        if (then_ == Then::close) {
            ::close(connection);
        } else {
            silent.push_back(connection);
        }
    }
    for (const int connection : silent) ::close(connection);
}

}  // namespace qv::test
