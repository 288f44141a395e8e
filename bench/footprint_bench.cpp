// Memory and start-up of the whole application against the smallest WebKitGTK application (minimal_webkit_app),
// both started on the same X display in one run (use scripts/with-xvfb). For each program: the time from its start
// to the first frame that shows rendered text on the screen, the time to its page's load-finished (the yardstick
// reports it), and the PSS of the program and every process it started once that PSS has settled. Both programs talk
// to a private session bus that the benchmark starts, as they would on a desktop: without one, the first D-Bus user
// of each program spends its time failing to launch a bus instead.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "footprint_bench_text.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kEndLimit = std::chrono::seconds(10);
constexpr auto kPollEvery = std::chrono::milliseconds(10);

std::int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The left monitor's pixels, read straight from the X server.
class Screen {
public:
    Screen() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Screen() { xcb_disconnect(connection_); }
    bool ok() const { return xcb_connection_has_error(connection_) == 0; }

    // Pixels to a row of what `grab` returns; only on a connection that is ok.
    std::size_t width() const { return std::min<std::uint16_t>(root()->width_in_pixels, 1920); }

    qv::bench::ScreenPixels grab() {
        const xcb_screen_t* screen = root();
        auto* reply =
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                              static_cast<std::uint16_t>(width()), screen->height_in_pixels, ~0u),
                                nullptr);
        qv::bench::ScreenPixels pixels;
        if (reply != nullptr) {
            const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
            pixels.assign(data, data + xcb_get_image_data_length(reply) / 4);
            std::free(reply);
        }
        return pixels;
    }

private:
    const xcb_screen_t* root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data; }

    xcb_connection_t* connection_;
};

std::vector<pid_t> processTree(pid_t root) {
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The parent's id is the second field after the command name's closing parenthesis.
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(line.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            fields >> state >> parent;
            if (parent == tree[i]) tree.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return tree;
}

double pssMegabytes(const std::vector<pid_t>& processes) {
    double kilobytes = 0;
    for (const pid_t pid : processes) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);) {
            if (line.starts_with("Pss:")) {
                kilobytes += std::stod(line.substr(4));
                break;
            }
        }
    }
    return kilobytes / 1024;
}

struct Started {
    pid_t pid = -1;
    int output = -1;  // the program's standard output
};

// Starts args[0] (looked up on PATH unless a path) with `envp`, its standard output into a pipe; pid -1 on failure.
Started spawnWithOutput(std::vector<std::string> args, char* const* envp) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Started started;
    if (posix_spawnp(&started.pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (started.pid < 0) {
        ::close(pipeEnds[0]);
        return {};
    }
    started.output = pipeEnds[0];
    return started;
}

Started start(const std::string& program, const std::filesystem::path& home, const std::string& busAddress) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (!text.starts_with("HOME=") && !text.starts_with("DBUS_SESSION_BUS_ADDRESS=")) environment.push_back(text);
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
    std::vector<char*> envp;
    for (auto& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    const Started started = spawnWithOutput({program}, envp.data());
    if (started.output >= 0) ::fcntl(started.output, F_SETFL, O_NONBLOCK);
    return started;
}

// The nanosecond stamp of a "load-finished N" line, or 0 while none has come.
std::int64_t loadFinishedStamp(int output, std::string& seen) {
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(output, buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<std::size_t>(count));
    const auto at = seen.find("load-finished ");
    return at == std::string::npos ? 0 : std::stoll(seen.substr(at + 14));
}

bool hasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // An orphan that nobody reaps stays a zombie: it has ended all the same.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Ends the program and waits for every process it started (its web and network processes end after it, and may still
// write into its home meanwhile); what is left after kEndLimit is killed.
void stop(const Started& started) {
    const auto tree = processTree(started.pid);
    ::kill(started.pid, SIGTERM);
    int status = 0;
    ::waitpid(started.pid, &status, 0);
    ::close(started.output);
    const auto allEnded = [&tree] { return std::all_of(tree.begin(), tree.end(), hasEnded); };
    const auto deadline = Clock::now() + kEndLimit;
    while (!allEnded() && Clock::now() < deadline) std::this_thread::sleep_for(kPollEvery);
    for (const pid_t pid : tree) {
        if (!hasEnded(pid)) ::kill(pid, SIGKILL);
    }
    while (!allEnded()) std::this_thread::sleep_for(kPollEvery);
}

// A home left behind is reported, not fatal: the next start gets a home of its own anyway.
void removeHome(const std::filesystem::path& home) {
    std::error_code error;
    std::filesystem::remove_all(home, error);
    if (error) std::fprintf(stderr, "cannot remove %s: %s\n", home.c_str(), error.message().c_str());
}

// A session bus of the benchmark's own for both programs, ended with it.
class SessionBus {
public:
    SessionBus() {
        const Started daemon = spawnWithOutput({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, environ);
        pid_ = daemon.pid;
        if (pid_ < 0) return;
        // The daemon prints its address once it listens; end of file means it failed to start.
        char buffer[512];
        ssize_t count = 0;
        while (address_.find('\n') == std::string::npos && (count = ::read(daemon.output, buffer, sizeof buffer)) > 0) {
            address_.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(daemon.output);
        address_ = address_.substr(0, address_.find('\n'));
    }
    ~SessionBus() {
        if (pid_ < 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// PSS sampled until three samples in a row agree within 1 %, or ten seconds after the first paint.
double settledPss(pid_t root) {
    double last = pssMegabytes(processTree(root));
    int steady = 0;
    for (int sample = 0; sample < 40 && steady < 3; ++sample) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const double now = pssMegabytes(processTree(root));
        steady = std::abs(now - last) <= last / 100 ? steady + 1 : 0;
        last = now;
    }
    return last;
}

struct Measured {
    std::string failure;  // empty when the program was measured
    double firstPaintMs = 0;
    double loadFinishedMs = 0;  // 0 when the program does not report it
    double pssMegabytes = 0;
    std::size_t processes = 0;
};

// One start of the program on a fresh home: its first paint, its load-finished, its settled PSS.
Measured measure(const std::string& program, Screen& screen, const std::string& busAddress) {
    static int starts = 0;
    const auto home = std::filesystem::temp_directory_path() /
                      ("qv-footprint-" + std::to_string(::getpid()) + "-" + std::to_string(++starts));
    std::error_code error;
    std::filesystem::create_directories(home, error);
    if (error) return {.failure = "cannot create " + home.string() + ": " + error.message()};
    const auto before = screen.grab();
    const std::int64_t startedAt = monotonicNanoseconds();
    const Started started = start(program, home, busAddress);
    if (started.pid < 0) {
        removeHome(home);
        return {.failure = "cannot start " + program};
    }
    std::string output;
    std::int64_t paintedAt = 0, loadedAt = 0;
    const auto deadline = Clock::now() + kStartLimit;
    while (paintedAt == 0 && Clock::now() < deadline) {
        if (qv::bench::showsText(before, screen.grab(), screen.width())) paintedAt = monotonicNanoseconds();
        loadedAt = loadedAt != 0 ? loadedAt : loadFinishedStamp(started.output, output);
        std::this_thread::sleep_for(kPollEvery);
    }
    const auto processes = processTree(started.pid);
    const double pss = settledPss(started.pid);
    loadedAt = loadedAt != 0 ? loadedAt : loadFinishedStamp(started.output, output);
    stop(started);
    removeHome(home);
    if (paintedAt == 0) return {.failure = program + " showed no text within a minute"};
    const auto sinceStart = [startedAt](std::int64_t at) {
        return at != 0 ? static_cast<double>(at - startedAt) / 1e6 : 0.0;
    };
    return {{}, sinceStart(paintedAt), sinceStart(loadedAt), pss, processes.size()};
}

// Both programs in every iteration, taking turns at going first, so that a machine busier at one moment than another
// weighs on both: run with --benchmark_repetitions and read the medians, the ratios above all.
void BM_StartAndFootprintBesideTheYardstick(benchmark::State& state) {
    Screen screen;
    if (std::getenv("DISPLAY") == nullptr || !screen.ok()) {
        state.SkipWithError("needs an X display: run under scripts/with-xvfb");
        return;
    }
    // One for the whole run, as a desktop's bus outlives the programs on it.
    static const SessionBus bus;
    if (bus.address().empty()) {
        state.SkipWithError("cannot start a session bus: dbus-daemon (Debian package dbus) is needed");
        return;
    }
    static int round = 0;
    for (auto _ : state) {
        const bool yardstickFirst = round++ % 2 == 0;
        Measured yardstick = yardstickFirst ? measure(QV_MINIMAL_WEBKIT_APP, screen, bus.address()) : Measured{};
        const Measured app = measure(QV_DESKTOP_BINARY, screen, bus.address());
        if (!yardstickFirst) yardstick = measure(QV_MINIMAL_WEBKIT_APP, screen, bus.address());
        if (!yardstick.failure.empty() || !app.failure.empty()) {
            state.SkipWithError((yardstick.failure + app.failure).c_str());
            break;
        }
        state.counters["minimal_load_finished_ms"] = yardstick.loadFinishedMs;
        state.counters["minimal_first_paint_ms"] = yardstick.firstPaintMs;
        state.counters["minimal_pss_MB"] = yardstick.pssMegabytes;
        state.counters["minimal_processes"] = static_cast<double>(yardstick.processes);
        state.counters["qv_first_paint_ms"] = app.firstPaintMs;
        state.counters["qv_pss_MB"] = app.pssMegabytes;
        state.counters["qv_processes"] = static_cast<double>(app.processes);
        // The targets: first legible frame against first legible frame, both seen by the same detector on the same
        // screen in this run; PSS against PSS.
        state.counters["first_paint_x_minimal"] = app.firstPaintMs / yardstick.firstPaintMs;
        state.counters["pss_x_minimal"] = app.pssMegabytes / yardstick.pssMegabytes;
    }
}

BENCHMARK(BM_StartAndFootprintBesideTheYardstick)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
