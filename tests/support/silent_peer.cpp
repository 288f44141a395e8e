#include "support/silent_peer.h"

#include <unistd.h>

#include "support/loopback_listener.h"

namespace qv::test {

SilentPeer::SilentPeer() {
    const auto listener = listenOnLoopback();
    socket_ = listener.socket;
    port_ = listener.port;
}

SilentPeer::~SilentPeer() {
    if (socket_ >= 0) ::close(socket_);
}

std::string SilentPeer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace qv::test
