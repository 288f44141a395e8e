#include "core/path_text.h"

#ifdef _WIN32
#include <windows.h>

#include <climits>
#endif

namespace qv {

#ifdef _WIN32

// Through the system's own UTF-8 conversion, whatever the process's code page: the standard library's would throw on
// a name that does not convert.
std::string pathText(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int wideLength = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
    return text;
}

std::filesystem::path pathFromText(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int textLength = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), textLength, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), textLength, wide.data(), length);
    return std::filesystem::path(std::move(wide));
}

#else

std::string pathText(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path pathFromText(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

#endif

}  // namespace qv
