// Console lines against a real console of Wine's: what the console holds after a line is read back from its screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/windows/console_text.h"

namespace qv::platform::windows_impl {
namespace {

// The text of the screen row `row` of `console`, without the spaces that fill the row up.
std::wstring rowText(HANDLE console, SHORT row) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) return L"(no screen buffer)";
    std::wstring text(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()), COORD{0, row}, &read);
    text.resize(read);
    text.erase(text.find_last_not_of(L' ') + 1);
    return text;
}

class ConsoleLine : public testing::Test {
protected:
    void SetUp() override {
        FreeConsole();
        ASSERT_TRUE(AllocConsole());
        stream_ = _wfopen(L"CONOUT$", L"w");
        ASSERT_NE(stream_, nullptr);
        console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(console_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (stream_ != nullptr) std::fclose(stream_);
        if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
        FreeConsole();
    }

    SHORT cursorRow() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(console_, &info);
        return info.dwCursorPosition.Y;
    }

    std::FILE* stream_ = nullptr;
    HANDLE console_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleLine, ShowsTextOutsideAsciiWhateverTheCodePage) {
    // A Western code page, as a console of a European PC has: UTF-8 bytes would show as "GrÃ¼ÃŸe".
    SetConsoleOutputCP(1252);
    struct Case {
        const char* utf8;
        const wchar_t* shown;
    };
    for (const Case& line : {Case{"Grüße aus Köln", L"Grüße aus Köln"}, Case{"勤怠 ✅ José", L"勤怠 ✅ José"},
                             Case{"plain ASCII", L"plain ASCII"}}) {
        const SHORT row = cursorRow();
        ASSERT_TRUE(writeConsoleLine(stream_, line.utf8));
        EXPECT_EQ(rowText(console_, row), line.shown) << line.utf8;
        EXPECT_EQ(cursorRow(), row + 1) << "the line ends with a new line";
    }
}

TEST(ConsoleLineToFile, LeavesAStreamThatIsNoConsoleToTheCaller) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / L"qv-console-line-test.txt";
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(writeConsoleLine(file, "Grüße"));
    std::fclose(file);
    EXPECT_EQ(std::filesystem::file_size(path), 0u) << "nothing written to a file";
    std::filesystem::remove(path);
}

TEST(ConsoleLineToDevice, LeavesACharacterDeviceThatIsNoConsoleToTheCaller) {
    std::FILE* device = _wfopen(L"NUL", L"w");
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(writeConsoleLine(device, "Grüße"));
    std::fclose(device);
}

}  // namespace
}  // namespace qv::platform::windows_impl
