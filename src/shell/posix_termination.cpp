#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "shell/termination.h"

namespace qv::shell {
namespace {

int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    (void)!::write(terminationPipe[1], &byte, 1);
}

}  // namespace

// A signal handler may only write; a thread of ours reads the pipe and ends the run.
void endOnTermination(Frontend& frontend) {
    if (::pipe2(terminationPipe, O_CLOEXEC) != 0) return;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::thread([&frontend] {
        char byte = 0;
        while (::read(terminationPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        frontend.end();
    }).detach();
}

// A desktop session's end reaches a Linux process as SIGTERM (above, when headless) or as the loss of its display: no
// request comes first that could be answered once the core has stopped.
void stopOnSessionEnd(ShellContext& /*session*/, std::function<void()> /*stop*/) {}

}  // namespace qv::shell
