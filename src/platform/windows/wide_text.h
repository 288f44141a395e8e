// Conversions between the UTF-16 text of Windows' wide APIs and the UTF-8 the core uses.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform::windows_impl {

// Unpaired surrogates become U+FFFD, so the result is always valid UTF-8.
std::string toUtf8(std::wstring_view wide);
std::wstring toWide(std::string_view utf8);

// The last Windows error (GetLastError) as its system message, for error texts.
std::string lastErrorText();

}  // namespace qv::platform::windows_impl
