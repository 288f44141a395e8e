// qv-desktop.exe as a Windows program, run as a person would start it: on a PC without the WebView2 Runtime (Wine
// has none) it says so in a message box and ends with a non-zero status before touching the store; its manifest's
// DPI awareness is in force; a second start hands over to the running one and ends; the end of the Windows session
// (and an installer's request to quit) stops the core and closes its store before the answer.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "support/temp_home.h"

namespace qv {
namespace {

constexpr DWORD kNoWebViewStatus = 3;
constexpr auto kPatience = std::chrono::seconds(60);

std::filesystem::path programPath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // build/windows/tests/windows/<test>.exe → build/windows/src/qv-desktop.exe
    return std::filesystem::path(self).parent_path().parent_path().parent_path() / L"src" / L"qv-desktop.exe";
}

// The program running with its output in a file; ended at the end of the test if it is still running.
class Program {
public:
    explicit Program(const std::filesystem::path& output) {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        output_ = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output_;
        startup.hStdError = output_;
        std::wstring command = L"\"" + programPath().wstring() + L"\"";
        started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &process_) != FALSE;
    }
    ~Program() {
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 9);
                // Its files in the temporary home are closed before the home is removed.
                WaitForSingleObject(process_.hProcess, 10000);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    }

    bool started() const { return started_; }
    DWORD id() const { return process_.dwProcessId; }

    // Waits until `done` holds or the process ends; whether it held.
    bool waitFor(const std::function<bool()>& done) const {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            // The process's end ends the wait early; otherwise this is the pace of the search.
            if (WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0) return done();
        }
        return false;
    }

    // Waits until `found` gives a window of this process or the process ends; null when it never did.
    HWND waitForWindow(const std::function<HWND(DWORD)>& found) const {
        HWND window = nullptr;
        waitFor([&] { return (window = found(id())) != nullptr; });
        return window;
    }

    // The exit status, or STILL_ACTIVE when it did not end in time.
    DWORD waitForExit() const {
        WaitForSingleObject(
            process_.hProcess,
            static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count()));
        DWORD status = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

private:
    HANDLE output_ = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// The top-level dialog (a message box) of process `id`.
HWND dialogOf(DWORD id) {
    struct Search {
        DWORD id;
        HWND found;
    } search{id, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (owner != search->id || std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The window of class `className` under `parent` (HWND_MESSAGE, or null for top-level windows) of process `id`.
// Each search runs on a new thread: Wine keeps the message-only windows' parent a thread first saw, and the desktop
// that held it may have closed since (Wine closes a desktop a moment after its last program ends, as the previous
// test's did).
HWND windowOf(HWND parent, const wchar_t* className, DWORD id) {
    HWND found = nullptr;
    std::thread([&] {
        for (HWND window = FindWindowExW(parent, nullptr, className, nullptr); window != nullptr;
             window = FindWindowExW(parent, window, className, nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == id) {
                found = window;
                return;
            }
        }
    }).join();
    return found;
}

// The message-only window a running instance listens on for later starts.
HWND instanceListenerOf(DWORD id) { return windowOf(HWND_MESSAGE, L"QuorvaneDesktopInstance", id); }

// The hidden top-level window that process `id` answers the end of the session with.
HWND sessionWindowOf(DWORD id) { return windowOf(nullptr, L"QuorvaneDesktopSession", id); }

std::wstring textOf(HWND window) {
    wchar_t text[2048] = {};
    GetWindowTextW(window, text, 2048);
    return text;
}

// The waits below need the output to be complete: it is read after the program has ended.
std::string outputOf(const std::filesystem::path& file) { return test::readFile(file); }

// Waits until the output holds `text` or the program ends.
bool waitForOutput(const Program& program, const std::filesystem::path& file, const std::string& text) {
    return program.waitFor([&] { return outputOf(file).find(text) != std::string::npos; });
}

// A message sent the way the system sends it, waited for as long as the receiver takes; its answer.
std::optional<LRESULT> send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 60000, &answer) == 0) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(answer);
}

class ProgramTest : public ::testing::Test {
protected:
    // Started headless (without the runtime a start with a window would end at its message box).
    std::unique_ptr<Program> startHeadless(const std::filesystem::path& output) {
        test::ScopedEnv headless("QV_HEADLESS", "1");
        return std::make_unique<Program>(output);
    }

    test::TempHome home_;
    test::ScopedEnv headless_{"QV_HEADLESS", std::nullopt};
};

TEST_F(ProgramTest, WithoutTheRuntimeItSaysWhatToInstallAndEndsWithoutTouchingTheStore) {
    const auto output = home_.path() / "output.txt";
    Program program(output);
    ASSERT_TRUE(program.started());
    const HWND box = program.waitForWindow(dialogOf);
    ASSERT_NE(box, nullptr) << outputOf(output);
    EXPECT_EQ(textOf(box), L"Quorvane");
    // The message's text is the box's static control (the dialog item 0xFFFF).
    const std::wstring message = textOf(GetDlgItem(box, 0xFFFF));
    EXPECT_NE(message.find(L"Microsoft Edge WebView2 Runtime"), std::wstring::npos);
    EXPECT_NE(message.find(L"administrator"), std::wstring::npos);
    EXPECT_NE(message.find(L"https://developer.microsoft.com/microsoft-edge/webview2/"), std::wstring::npos);

    // The manifest's awareness is the process's: the box was created per-monitor aware (v2 reports the same level).
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(box)), DPI_AWARENESS_PER_MONITOR_AWARE);

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.waitForExit(), kNoWebViewStatus);
    EXPECT_FALSE(std::filesystem::exists(home_.dataFolder() / "qv_app.db"));
    const std::string lines = outputOf(output);
    EXPECT_NE(lines.find("no WebView2 Runtime is installed"), std::string::npos) << lines;
    // The same lines are in the log file in the data folder.
    EXPECT_NE(outputOf(home_.dataFolder() / "qv-desktop.log").find("no WebView2 Runtime is installed"),
              std::string::npos);
}

TEST_F(ProgramTest, ASecondStartAsksTheRunningOneToShowItsWindowAndEnds) {
    const auto firstOutput = home_.path() / "first.txt";
    const auto first = startHeadless(firstOutput);
    ASSERT_TRUE(first->started());
    ASSERT_NE(first->waitForWindow(instanceListenerOf), nullptr) << outputOf(firstOutput);

    const auto secondOutput = home_.path() / "second.txt";
    Program second(secondOutput);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.waitForExit(), 0u);
    EXPECT_NE(outputOf(secondOutput).find("Quorvane is already running - its window was asked to show"),
              std::string::npos)
        << outputOf(secondOutput);
    EXPECT_NE(outputOf(firstOutput).find("Another start asked for the window - showing it"), std::string::npos)
        << outputOf(firstOutput);
}

// How the end reaches the program: the message, its parameters and the line it prints.
struct EndRequest {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* line;
};

void PrintTo(const EndRequest& request, std::ostream* out) { *out << request.name; }

class EndTest : public ProgramTest, public ::testing::WithParamInterface<EndRequest> {};

TEST_P(EndTest, StopsTheCoreAndClosesTheStoreBeforeItAnswersThenEnds) {
    const auto output = home_.path() / "output.txt";
    const auto program = startHeadless(output);
    ASSERT_TRUE(program->started());
    const HWND window = program->waitForWindow(sessionWindowOf);
    ASSERT_NE(window, nullptr) << outputOf(output);
    // Start-up has restored the store and goes on to start the services.
    ASSERT_TRUE(waitForOutput(*program, output, "AWS service not available")) << outputOf(output);
    const auto writeAheadLog = home_.dataFolder() / "qv_app.db-wal";
    ASSERT_TRUE(std::filesystem::exists(writeAheadLog));

    // The system asks first; an end of session that another program refused changes nothing.
    EXPECT_EQ(send(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    EXPECT_EQ(send(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF), 0);
    EXPECT_EQ(outputOf(output).find("stopping"), std::string::npos) << outputOf(output);

    const EndRequest& end = GetParam();
    ASSERT_TRUE(send(window, end.message, end.wParam, end.lParam).has_value());
    // Answered: the store is closed already, its log merged into the file.
    EXPECT_FALSE(std::filesystem::exists(writeAheadLog));
    EXPECT_EQ(program->waitForExit(), 0u);
    const std::string lines = outputOf(output);
    EXPECT_NE(lines.find(end.line), std::string::npos) << lines;
    EXPECT_NE(lines.find("Store closed"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(Requests, EndTest,
                         ::testing::Values(EndRequest{"LogOff", WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                                                      "The Windows session is ending"},
                                           EndRequest{"Installer", WM_CLOSE, 0, 0, "Asked to quit"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
