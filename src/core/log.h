// Console output of the core: whole lines to standard output (fatal start-up lines to standard error), and the
// cutting rules that keep identifiers short in them.
#pragma once

#include <fmt/core.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace qv::log {

// Writes one whole line atomically with respect to other threads, then flushes.
void line(std::string_view text);
void errorLine(std::string_view text);
// From now on every line also goes to `file` (kept open for the process's life); null stops that.
void copyLinesTo(std::FILE* file);

// Writes one line (without its newline) to `stream` if that stream is a console that needs text in a form of its own,
// and says whether it did; other streams get the UTF-8 bytes as they are. Windows' consoles take wide text.
using ConsoleWriter = bool (*)(std::FILE* stream, std::string_view text);
// From now on standard output and error go through `writer` first; null stops that.
void writeConsolesWith(ConsoleWriter writer);

template <typename... Args>
void out(fmt::format_string<Args...> format, Args&&... args) {
    line(fmt::format(format, std::forward<Args>(args)...));
}

// A UUID (or device identifier) as logged: its first 8 bytes, or all of it when shorter.
std::string_view shortId(std::string_view uuid);
// A day identifier as logged: its first 20 bytes, or all of it when shorter.
std::string_view shortDay(std::string_view dayIdentifier);

// %v of a flag.
inline std::string_view flag(bool value) { return value ? "true" : "false"; }

}  // namespace qv::log
