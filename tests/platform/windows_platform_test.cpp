// The Windows platform pieces against the system calls themselves, as Wine provides them (run under Xvfb, so that
// Wine's desktop is a real display with windows of this test drawn on it).
#include <windows.h>
// After windows.h, which it needs.
#include <dpapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/interruptible_wait.h"
#include "core/log.h"
#include "platform/data_protector.h"
#include "platform/foreground_window.h"
#include "platform/idle_time.h"
#include "platform/input_hook.h"
#include "platform/network_interfaces.h"
#include "platform/screen_source.h"
#include "platform/user_folders.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

// Pumps this thread's window messages until `done` holds or 10 s have passed.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (done()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return done();
}

// A borderless top-most window filled with one colour, at a known place of the primary display.
class ColourWindow {
public:
    ColourWindow(COLORREF colour, RECT area, const wchar_t* title = L"") : brush_(CreateSolidBrush(colour)) {
        const std::wstring className = L"qv-test-" + std::to_wstring(colour);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = brush_;
        windowClass.lpszClassName = className.c_str();
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(WS_EX_TOPMOST, className.c_str(), title, WS_POPUP | WS_VISIBLE, area.left, area.top,
                                  area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
        UpdateWindow(window_);
        SetForegroundWindow(window_);
    }
    ~ColourWindow() {
        DestroyWindow(window_);
        DeleteObject(brush_);
    }
    HWND handle() const { return window_; }

private:
    HBRUSH brush_;
    HWND window_ = nullptr;
};

TEST(DpapiDataProtector, SealsForThisUserAndOpensAgain) {
    auto protector = makeDataProtector({});
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.ä-token.signature";
    auto sealed = protector->protect(token);
    ASSERT_TRUE(sealed) << sealed.error().message();
    EXPECT_EQ(sealed->find("eyJhbGciOiJIUzI1NiJ9"), std::string::npos) << "the token is readable in the sealed bytes";
    auto opened = protector->unprotect(*sealed);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(*opened, token);
}

TEST(DpapiDataProtector, RefusesAlteredBytesAndOtherProgramsData) {
    auto protector = makeDataProtector({});
    auto sealed = protector->protect("refresh-token");
    ASSERT_TRUE(sealed);
    std::string altered = *sealed;
    altered[altered.size() - 8] ^= 0x5a;
    EXPECT_FALSE(protector->unprotect(altered));

    // The same user's DPAPI data of another program (no entropy of ours) is no token of ours.
    std::string plain = "someone else's secret";
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
    DATA_BLOB out{};
    ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    const std::string foreign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    const auto opened = protector->unprotect(foreign);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message().find("cannot be opened by this user"), std::string::npos);
}

// Wine lists the host's interfaces: every Linux interface with a hardware address must come back with it.
TEST(AdapterInterfaces, ListTheHostsAdaptersWithTheirHardwareAddressesInIndexOrder) {
    auto listed = makeNetworkInterfaces()->list();
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_FALSE(listed->empty());
    EXPECT_TRUE(
        std::is_sorted(listed->begin(), listed->end(), [](const auto& a, const auto& b) { return a.index < b.index; }));
    std::set<std::string> listedAddresses;
    for (const auto& entry : *listed) {
        std::string text;
        for (const auto byte : entry.hardwareAddress) {
            char part[4];
            std::snprintf(part, sizeof part, text.empty() ? "%02x" : ":%02x", byte);
            text += part;
        }
        listedAddresses.insert(text);
    }
    int compared = 0;
    std::error_code error;
    for (const auto& device : std::filesystem::directory_iterator("Z:\\sys\\class\\net", error)) {
        std::ifstream file(device.path() / "address");
        std::string address;
        if (!(file >> address) || address == "00:00:00:00:00:00") continue;
        EXPECT_TRUE(listedAddresses.count(address)) << device.path().filename() << " " << address;
        ++compared;
    }
    EXPECT_GT(compared, 0) << "no host interface with a hardware address to compare with";
}

TEST(GdiScreenSource, CapturesWhatIsDrawnInItsOwnColours) {
    auto screens = makeScreenSource();
    ASSERT_GE(screens->activeDisplayCount(), 1);
    ColourWindow red(RGB(255, 0, 0), {40, 40, 240, 140});
    ColourWindow blue(RGB(0, 0, 255), {240, 40, 440, 140});
    ColourWindow mixed(RGB(18, 200, 77), {40, 140, 440, 240});
    imaging::RgbaImage image;
    const auto pixel = [&](int x, int y) {
        const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    const bool drawn = pumpUntil([&] {
        auto captured = screens->capture(0);
        if (!captured) return false;
        image = std::move(*captured);
        return pixel(140, 90) == std::array<int, 4>{255, 0, 0, 255} &&
               pixel(340, 90) == std::array<int, 4>{0, 0, 255, 255} &&
               pixel(240, 190) == std::array<int, 4>{18, 200, 77, 255};
    });
    ASSERT_TRUE(drawn) << "captured " << image.width << "x" << image.height;
    EXPECT_EQ(static_cast<int>(image.width), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(static_cast<int>(image.height), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_FALSE(screens->capture(screens->activeDisplayCount()));
}

TEST(LastInputIdleTime, StartsAgainFromNothingAfterInput) {
    auto idle = makeIdleTimeSource();
    ASSERT_TRUE(idle->idleTime());
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = 1;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    const auto before = GetTickCount();
    ASSERT_EQ(SendInput(1, &move, sizeof move), 1u);
    const auto after = idle->idleTime();
    ASSERT_TRUE(after) << after.error().message();
    EXPECT_LE(after->count(), static_cast<long long>(GetTickCount() - before));
}

struct TitleCase {
    std::wstring title;
    std::string expected;
};

TEST(WindowsForegroundWindow, ReadsTheForegroundTitleAsUtf8CutAt511Units) {
    const std::wstring emoji = L"\U0001F600";  // two UTF-16 units
    const TitleCase cases[] = {
        {L"Zeiterfassung \u2013 \u00dcbersicht \u2713 \u65e5\u672c", "Zeiterfassung – Übersicht ✓ 日本"},
        {std::wstring(600, L'a'), std::string(511, 'a')},
        // The pair would straddle the limit: it goes whole.
        {std::wstring(510, L'b') + emoji, std::string(510, 'b')},
        {std::wstring(509, L'c') + emoji, std::string(509, 'c') + "\U0001F600"},
    };
    auto foreground = makeForegroundWindow();
    for (const auto& [title, expected] : cases) {
        ColourWindow window(RGB(90, 90, 90), {0, 0, 120, 80}, title.c_str());
        EXPECT_TRUE(pumpUntil([&] { return foreground->activeWindowTitle() == expected; }))
            << "read \"" << foreground->activeWindowTitle() << "\", expected \"" << expected << "\"";
    }
}

struct Presses {
    int keys = 0;
    int buttons = 0;
};

// Injects one key press and one button press and counts the presses that reach `queue` within 10 s.
Presses injectAndCount(InputEventQueue& queue) {
    INPUT inputs[4]{};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = VK_SHIFT;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    inputs[2].type = inputs[3].type = INPUT_MOUSE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[3].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    EXPECT_EQ(SendInput(4, inputs, sizeof(INPUT)), 4u);
    Presses presses;
    std::stop_source giveUp;
    std::jthread timer([&](std::stop_token stop) {
        interruptibleSleep(10s, stop);
        giveUp.request_stop();
    });
    std::vector<std::uint8_t> events;
    while ((presses.keys < 1 || presses.buttons < 1) && queue.popAll(events, giveUp.get_token())) {
        presses.keys += static_cast<int>(std::count(events.begin(), events.end(), kKeyPressed));
        presses.buttons += static_cast<int>(std::count(events.begin(), events.end(), kMousePressed));
        events.clear();
    }
    return presses;
}

TEST(UiohookInputHook, CountsInjectedKeyAndButtonPresses) {
    InputEventQueue queue;
    auto hook = makeInputHook();
    const auto started = hook->start(queue);
    ASSERT_TRUE(started) << started.error().message();
    const Presses presses = injectAndCount(queue);
    hook->stop();
    EXPECT_EQ(presses.keys, 1);
    EXPECT_EQ(presses.buttons, 1);
}

// The system's record of input as the test sets it: idle for an hour, except once, when asked, input just now that
// the hook never saw (as when Windows removed it).
class SystemInputOfTheTest final : public IdleTimeSource {
public:
    Result<std::chrono::milliseconds> idleTime() override {
        std::lock_guard lock(mutex_);
        if (missed_) {
            missed_ = false;
            return 0ms;
        }
        ++checksSinceMissed_;
        changed_.notify_all();
        return std::chrono::milliseconds(1h);
    }

    // Declares missed input and waits until the hook has dealt with it and checked again.
    bool missInputAndWait() {
        std::unique_lock lock(mutex_);
        missed_ = true;
        checksSinceMissed_ = 0;
        return changed_.wait_for(lock, 10s, [this] { return !missed_ && checksSinceMissed_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool missed_ = false;
    int checksSinceMissed_ = 0;
};

TEST(UiohookInputHook, InstallsItselfAgainOnceItMissedInputAndSaysSoOnce) {
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    log::copyLinesTo(output);
    InputEventQueue queue;
    auto systemInput = std::make_unique<SystemInputOfTheTest>();
    SystemInputOfTheTest& system = *systemInput;
    auto hook = makeWatchedInputHook(std::move(systemInput), {.period = 20ms, .margin = 0ms});
    const auto started = hook->start(queue);
    ASSERT_TRUE(started) << started.error().message();

    ASSERT_TRUE(system.missInputAndWait());
    const Presses presses = injectAndCount(queue);
    hook->stop();
    log::copyLinesTo(nullptr);

    EXPECT_EQ(presses.keys, 1) << "the hook installed again counts";
    EXPECT_EQ(presses.buttons, 1);
    std::rewind(output);
    std::string lines;
    for (int c = std::fgetc(output); c != EOF; c = std::fgetc(output)) lines.push_back(static_cast<char>(c));
    std::fclose(output);
    EXPECT_EQ(lines, "⚠️ The input hook stopped receiving input: installed it again\n");
}

TEST(UserFolders, ComeFromTheWideEnvironmentWhateverTheCodePage) {
    const std::wstring name = L"C:\\users\\\u0410\u043d\u043d\u0430 \u5c71\u7530";
    ASSERT_EQ(_wputenv_s(L"USERPROFILE", name.c_str()), 0);
    ASSERT_EQ(_wputenv_s(L"APPDATA", (name + L"\\AppData\\Roaming").c_str()), 0);
    EXPECT_EQ(homeFolder().wstring(), name);
    EXPECT_EQ(appDataFolder().wstring(), name + L"\\AppData\\Roaming");
}

}  // namespace
}  // namespace qv::platform
