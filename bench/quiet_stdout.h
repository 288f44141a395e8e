// Sends standard output to /dev/null for the life of the object, so the core's console lines stay out of a
// benchmark's table.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace qv::bench {

class QuietStdout {
public:
    QuietStdout() : saved_(::dup(1)) {
        std::fflush(stdout);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::close(devNull);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

}  // namespace qv::bench
