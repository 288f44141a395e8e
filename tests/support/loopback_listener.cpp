#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::test {

LoopbackListener listenOnLoopback() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        ADD_FAILURE() << "socket: " << std::strerror(errno);
        return {};
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 16) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
        ::close(socket);
        return {};
    }
    return {.socket = socket, .port = ntohs(address.sin_port)};
}

bool waitReadable(int socket, const std::stop_token& stop) {
    pollfd watched{.fd = socket, .events = POLLIN, .revents = 0};
    while (!stop.stop_requested()) {
        if (::poll(&watched, 1, 20) > 0) return true;
    }
    return false;
}

}  // namespace qv::test
