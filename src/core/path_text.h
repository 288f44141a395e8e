// Paths as UTF-8 text, the form the console, the store and the page hold them in on every system. On Windows the
// path's own narrow forms (path::string(), a path built from a std::string) go through the ANSI code page, which
// cannot spell every name (a user name in another script): text and paths cross here and nowhere else.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// Never throws: on Windows a name that is not valid UTF-16 (a lone surrogate) keeps U+FFFD in its place.
std::string pathText(const std::filesystem::path& path);
// Never throws: bytes that are not UTF-8 become U+FFFD on Windows; on Linux a path is the bytes as they are.
std::filesystem::path pathFromText(std::string_view utf8);

}  // namespace qv
