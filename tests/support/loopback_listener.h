// A TCP socket listening on 127.0.0.1 at a port the system picked, for the test peers that speak raw TCP.
#pragma once

#include <stop_token>

namespace qv::test {

struct LoopbackListener {
    int socket = -1;  // -1 when it could not listen (the test has failed then)
    int port = 0;
};

// Fails the test when it cannot listen.
LoopbackListener listenOnLoopback();

// Waits until the socket has something to read (or a connection to accept), false once the stop is requested; polls
// in short steps so that a peer's destructor never waits long.
bool waitReadable(int socket, const std::stop_token& stop);

}  // namespace qv::test
