// The program's command line: a start in the background, and the help and version texts that end the program
// without opening anything.
#pragma once

#include <optional>

#include "core/error.h"

namespace qv {

struct CommandLine {
    bool help = false;
    bool version = false;
    // No window at the start: the monitoring indicator alone, from which the window opens.
    bool minimized = false;
};

// `argv` as main receives it; anything but the known options is an error that names it.
Result<CommandLine> parseCommandLine(int argc, const char* const argv[]);

// Prints what the command line asks for instead of a run (the help, the version, or what was wrong with it: the last
// on standard error) and gives the exit status; nothing when the program is to run.
std::optional<int> answerWithoutRunning(const Result<CommandLine>& commandLine);

}  // namespace qv
