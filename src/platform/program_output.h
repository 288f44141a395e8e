// Where the program's console lines go beyond standard output. On Windows the program has no console of its own:
// it writes to the console it was started from, if any, and always to a log file in the data folder.
#pragma once

#include <filesystem>

namespace qv::platform {

// First thing at start: standard output and error reach the starting console, when there is one and they are not
// already redirected.
void attachStartingConsole();
// Once the data folder exists: every line from now on is also written to a log file there.
void keepOutputIn(const std::filesystem::path& dataFolder);

}  // namespace qv::platform
