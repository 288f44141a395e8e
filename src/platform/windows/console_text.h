// Console lines on Windows: a console shows the UTF-8 bytes written to it in its own code page (garbage for anything
// outside ASCII), so text for a console goes to it as wide text instead.
#pragma once

#include <cstdio>
#include <string_view>

namespace qv::platform::windows_impl {

// Writes `text` and a newline to `stream` with WriteConsoleW when the stream is a console, and says whether it was
// one; a file or a pipe is left untouched (false), for the caller to write the bytes.
bool writeConsoleLine(std::FILE* stream, std::string_view text);

}  // namespace qv::platform::windows_impl
