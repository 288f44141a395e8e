#include "platform/program_output.h"

#include <share.h>
#include <windows.h>

#include <cstdio>
#include <system_error>

#include "core/log.h"
#include "core/path_text.h"
#include "platform/windows/console_text.h"

namespace qv::platform {
namespace {

constexpr const wchar_t* kLogName = L"qv-desktop.log";
// The previous run's log, kept once so that a crash's lines survive the restart that follows it.
constexpr const wchar_t* kPreviousLogName = L"qv-desktop.previous.log";

bool usable(DWORD handleId) {
    const HANDLE handle = GetStdHandle(handleId);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attachStartingConsole() {
    // Lines for a console go to it as wide text: its code page (shared with the shell that started the program, so
    // left as it is) would show UTF-8 bytes as garbage.
    log::writeConsolesWith(&windows_impl::writeConsoleLine);
    // Redirected output (a pipe or a file, as scripts and tests give) stays where it is.
    if (usable(STD_OUTPUT_HANDLE) && usable(STD_ERROR_HANDLE)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: no console to write to
    if (!usable(STD_OUTPUT_HANDLE)) std::freopen("CONOUT$", "w", stdout);
    if (!usable(STD_ERROR_HANDLE)) std::freopen("CONOUT$", "w", stderr);
}

void keepOutputIn(const std::filesystem::path& dataFolder) {
    const std::filesystem::path log = dataFolder / kLogName;
    std::error_code ignored;
    std::filesystem::remove(dataFolder / kPreviousLogName, ignored);
    std::filesystem::rename(log, dataFolder / kPreviousLogName, ignored);
    // Shared for reading, so that the log can be looked at while the program runs.
    std::FILE* file = _wfsopen(log.c_str(), L"w", _SH_DENYWR);
    if (file == nullptr) {
        log::out("⚠️ Cannot write the log file {}", pathText(log));
        return;
    }
    log::copyLinesTo(file);
}

}  // namespace qv::platform
