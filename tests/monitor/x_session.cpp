#include "monitor/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/process.h"

extern char** environ;

namespace qv::test {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, int descriptor3) {
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, descriptor3, 3);
    const int spawned = ::posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + argv.front());
}

BackgroundProcess::~BackgroundProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

namespace {

// The display number that Xvfb writes to `descriptor` once it accepts clients; empty when it ended first or took
// longer than 30 s.
std::string readDisplayNumber(int descriptor) {
    std::string number;
    pollfd readable{descriptor, POLLIN, 0};
    char c = 0;
    while (::poll(&readable, 1, 30'000) == 1 && ::read(descriptor, &c, 1) == 1 && c != '\n') number += c;
    return c == '\n' ? number : std::string();
}

}  // namespace

PrivateDisplay::PrivateDisplay(const std::vector<std::string>& serverArguments) {
    // The server picks a free display number itself: no race with servers that other tests start at the same moment.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
    std::vector<std::string> command{"Xvfb", "-displayfd", "3", "-screen", "0", "3840x1080x24", "-noreset",
                                     "-nolisten", "tcp"};
    command.insert(command.end(), serverArguments.begin(), serverArguments.end());
    server_ = std::make_unique<BackgroundProcess>(command, pipeEnds[1]);
    ::close(pipeEnds[1]);
    const std::string number = readDisplayNumber(pipeEnds[0]);
    ::close(pipeEnds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
    display_ = std::make_unique<ScopedEnv>("DISPLAY", name_);
    if (std::find(serverArguments.begin(), serverArguments.end(), "RANDR") != serverArguments.end()) return;
    run({"/usr/bin/xrandr", "--setmonitor", "LEFT", "1920/508x1080/286+0+0", "screen"});
    run({"/usr/bin/xrandr", "--setmonitor", "RIGHT", "1920/508x1080/286+1920+0", "none"});
}

PrivateDisplay::~PrivateDisplay() {
    display_.reset();
    server_.reset();
}

int PrivateDisplay::run(const std::vector<std::string>& argv) {
    return runProcess(argv, {{"DISPLAY", name_}}, std::filesystem::temp_directory_path()).exitStatus;
}

std::unique_ptr<BackgroundProcess> PrivateDisplay::startWindowManager() {
    auto windowManager = std::make_unique<BackgroundProcess>(std::vector<std::string>{"openbox", "--sm-disable"});
    // Ready once it frames a new window: a probe window gets a parent other than the root.
    TestWindow probe({.overrideRedirect = false});
    for (int attempt = 0; attempt < 400 && !probe.isFramed(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        probe.remap();
    }
    return windowManager;
}

struct TestWindow::Connection {
    xcb_connection_t* connection;
    xcb_window_t window;
};

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

// A round trip: the server has handled (and painted) everything sent before.
void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

TestWindow::TestWindow(const Options& options)
    : connection_(std::make_unique<Connection>(xcb_connect(nullptr, nullptr), 0)) {
    xcb_connection_t* connection = connection_->connection;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    connection_->window = xcb_generate_id(connection);
    const std::uint32_t values[] = {options.colour, options.overrideRedirect ? 1u : 0u};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, connection_->window, screen->root,
                      static_cast<std::int16_t>(options.x), static_cast<std::int16_t>(options.y),
                      static_cast<std::uint16_t>(options.width), static_cast<std::uint16_t>(options.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    if (!options.utf8Title.empty()) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, connection_->window, atom(connection, "_NET_WM_NAME"),
                            atom(connection, "UTF8_STRING"), 8, static_cast<std::uint32_t>(options.utf8Title.size()),
                            options.utf8Title.data());
    }
    xcb_map_window(connection, connection_->window);
    sync(connection);
}

bool TestWindow::isFramed() const {
    xcb_connection_t* connection = connection_->connection;
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, connection_->window), nullptr);
    const bool framed = tree != nullptr && tree->parent != tree->root;
    std::free(tree);
    return framed;
}

void TestWindow::remap() {
    xcb_unmap_window(connection_->connection, connection_->window);
    xcb_map_window(connection_->connection, connection_->window);
    sync(connection_->connection);
}

TestWindow::~TestWindow() {
    xcb_destroy_window(connection_->connection, connection_->window);
    sync(connection_->connection);
    xcb_disconnect(connection_->connection);
}

}  // namespace qv::test
