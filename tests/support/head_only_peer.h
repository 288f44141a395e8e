// A peer on 127.0.0.1 that reads each request's head, writes a scripted text (an interim "100 Continue", a proxy's
// refusal of CONNECT), and then either closes the connection or stays silent with it open until the peer ends.
#pragma once

#include <stop_token>
#include <string>
#include <thread>

namespace qv::test {

class HeadOnlyPeer {
public:
    enum class Then { close, staySilent };

    HeadOnlyPeer(std::string reply, Then then);
    ~HeadOnlyPeer();
    HeadOnlyPeer(const HeadOnlyPeer&) = delete;
    HeadOnlyPeer& operator=(const HeadOnlyPeer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string origin() const;

private:
    void serve(const std::stop_token& stop);

    std::string reply_;
    Then then_;
    int socket_ = -1;
    int port_ = 0;
    std::jthread thread_;
};

}  // namespace qv::test
