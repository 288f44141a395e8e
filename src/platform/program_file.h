// Where the running program's file is, for the .env beside it.
#pragma once

#include <filesystem>
#include <string_view>

namespace qv::platform {

// The program's real file, whatever link or PATH entry started it; `startedAs` (the first command-line argument)
// when the system cannot tell.
std::filesystem::path programFile(std::string_view startedAs);

}  // namespace qv::platform
