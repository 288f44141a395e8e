// A TCP socket listening on 127.0.0.1 at a port the system picked, for the test peers that speak raw TCP.
#pragma once

namespace qv::test {

struct LoopbackListener {
    int socket = -1;  // -1 when it could not listen (the test has failed then)
    int port = 0;
};

// Fails the test when it cannot listen.
LoopbackListener listenOnLoopback();

}  // namespace qv::test
