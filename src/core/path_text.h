// Paths as UTF-8 text, the form the console, the store and the page hold them in on every system. On Windows
// path::string() would use the ANSI code page and lose the characters it cannot spell (a user name in another script).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

std::string pathText(const std::filesystem::path& path);
std::filesystem::path pathFromText(std::string_view utf8);

}  // namespace qv
