// A peer on 127.0.0.1 that takes connections and then does nothing: it never reads a request nor answers. The
// kernel completes the connections on its own; what a client sends fills the socket buffers and stays there.
#pragma once

#include <string>

namespace qv::test {

class SilentPeer {
public:
    SilentPeer();
    ~SilentPeer();
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string origin() const;

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace qv::test
