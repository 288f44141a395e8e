// s3rver, the npm package, as a real S3-compatible peer on 127.0.0.1 with a free port; it serves the bucket
// "quorvane" both by path and as a virtual host under s3.localhost, and knows the key pair S3RVER / S3RVER.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qv::test {

class S3rverPeer {
public:
    // Starts the server (QV_S3RVER_SCRIPT under /usr/bin/node) with its data under `folder` and waits for its
    // ready line; `error()` says why when it never comes.
    explicit S3rverPeer(const std::filesystem::path& folder);
    ~S3rverPeer();
    S3rverPeer(const S3rverPeer&) = delete;
    S3rverPeer& operator=(const S3rverPeer&) = delete;

    bool ready() const { return port_ != 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    // Virtual-host endpoint: the bucket is addressed as quorvane.s3.localhost.
    std::string endpoint() const { return "http://s3.localhost:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
    std::string error_;
};

}  // namespace qv::test
