// A peer on 127.0.0.1 that reads uploads at a fixed rate, as a store behind a slow link takes them: one request at a
// time, its body in small slices, then "200 OK" once the whole body is in. Told to, it stops reading after some
// bytes of the body and stays silent with the connection open.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace qv::test {

class SlowReader {
public:
    struct Pace {
        std::size_t bytesPerSecond = 0;
        std::optional<std::size_t> stopAfter{};  // body bytes read before it stops reading
    };

    explicit SlowReader(Pace pace);
    ~SlowReader();
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    // "http://127.0.0.1:<port>"
    std::string origin() const;
    // Body bytes read so far, over every request.
    std::size_t bodyBytesRead() const { return bodyBytesRead_.load(); }

private:
    void serve(const std::stop_token& stop);
    void readOneRequest(int connection, const std::stop_token& stop);

    Pace pace_;
    int socket_ = -1;
    int port_ = 0;
    std::atomic<std::size_t> bodyBytesRead_{0};
    std::jthread thread_;
};

}  // namespace qv::test
