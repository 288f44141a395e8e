// A private X server for one test (Xvfb, 3840x1080 split into RandR monitors LEFT and RIGHT), programs running on it
// in the background, and small XCB helpers to put known windows on screen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace qv::test {

// Started on construction; ended (SIGTERM, then waited for) on destruction.
class BackgroundProcess {
public:
    // `descriptor3`, when given, is the program's file descriptor 3.
    explicit BackgroundProcess(const std::vector<std::string>& argv, int descriptor3 = -1);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

private:
    pid_t pid_ = -1;
};

class PrivateDisplay {
public:
    // `serverArguments` go to Xvfb as well; with "-extension RANDR" the screen gets no monitors of its own.
    explicit PrivateDisplay(const std::vector<std::string>& serverArguments = {});
    ~PrivateDisplay();
    const std::string& name() const { return name_; }
    // Runs a program on this display to its end; its exit status.
    int run(const std::vector<std::string>& argv);
    // Starts openbox and returns once it manages the screen.
    std::unique_ptr<BackgroundProcess> startWindowManager();

private:
    std::string name_;
    std::unique_ptr<BackgroundProcess> server_;
    std::unique_ptr<ScopedEnv> display_;
};

// An X window shown until destruction; override-redirect ones bypass the window manager.
class TestWindow {
public:
    struct Options {
        int x = 0, y = 0, width = 100, height = 100;
        std::uint32_t colour = 0;  // 0xRRGGBB
        bool overrideRedirect = true;
        std::string utf8Title = {};  // set as _NET_WM_NAME when not empty
    };
    explicit TestWindow(const Options& options);
    ~TestWindow();
    // True once a window manager has put the window into a frame of its own.
    bool isFramed() const;
    // Maps the window again, for a window manager that missed the first map.
    void remap();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace qv::test
