#include "platform/windows/console_text.h"

#include <io.h>
#include <windows.h>

#include <string>

#include "platform/windows/wide_text.h"

namespace qv::platform::windows_impl {

bool writeConsoleLine(std::FILE* stream, std::string_view text) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    // Files and pipes are no consoles; a character device may be one. GetConsoleMode cannot tell: it needs read
    // access, which the console stream opened for writing lacks.
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR) return false;
    // Whatever the stream still buffers comes first.
    std::fflush(stream);
    const std::wstring wide = toWide(text) + L"\r\n";
    const wchar_t* next = wide.data();
    auto left = static_cast<DWORD>(wide.size());
    bool console = false;
    while (left > 0) {
        DWORD written = 0;
        // Refused at once: a device that is no console (NUL), for the caller's bytes. Later: a console that went
        // away takes nothing more, and the rest of the line is dropped.
        if (!WriteConsoleW(handle, next, left, &written, nullptr) || written == 0) return console;
        console = true;
        next += written;
        left -= written;
    }
    return true;
}

}  // namespace qv::platform::windows_impl
