#include "support/s3rver_peer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

namespace qv::test {

S3rverPeer::S3rverPeer(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        error_ = "cannot make a pipe for s3rver";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        const std::string directory = folder.string();
        ::execl("/usr/bin/node", "node", QV_S3RVER_SCRIPT, "--directory", directory.c_str(), "--address", "127.0.0.1",
                "--port", "0", "--service-endpoint", "localhost", "--configure-bucket", "quorvane", "--silent",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    output_ = pipeEnds[0];

    // Read until the ready line; the server prints nothing else while silent.
    const std::regex readyLine(R"(S3rver listening on 127\.0\.0\.1:(\d+))");
    std::string printed;
    char buffer[256];
    ssize_t count = 0;
    while ((count = ::read(output_, buffer, sizeof buffer)) > 0) {
        printed.append(buffer, static_cast<std::size_t>(count));
        std::smatch match;
        if (std::regex_search(printed, match, readyLine)) {
            port_ = std::stoi(match[1]);
            return;
        }
    }
    error_ = std::string("s3rver (") + QV_S3RVER_SCRIPT + ") ended before it was ready; it printed: " + printed;
}

S3rverPeer::~S3rverPeer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

}  // namespace qv::test
