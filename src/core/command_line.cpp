#include "core/command_line.h"

#include <fmt/core.h>

#include <cstdio>
#include <string_view>

#include "core/install_layout.h"
#include "core/log.h"

namespace qv {
namespace {

constexpr std::string_view kProgram = "qv-desktop";
// The usual status of a command line that could not be understood.
constexpr int kUsageStatus = 2;

std::string helpText() {
    return fmt::format(
        "Usage: {0} [--minimized]\n"
        "       {0} --help | --version\n"
        "\n"
        "Quorvane Desktop records attendance and, while the attendance day runs, shares work activity\n"
        "with the company's Quorvane service. An indicator in the notification area shows whether the\n"
        "PC is being monitored.\n"
        "\n"
        "  --minimized  start in the background: no window, only the indicator, whose menu opens it\n"
        "               (without a notification area the window starts minimised to the task bar)\n"
        "  --help       print this help and exit\n"
        "  --version    print the version and exit\n"
        "\n"
        "Starting the program again shows the window of the one already running.\n"
        "Credentials and settings: {1}\n",
        kProgram, install::configurationGuide());
}

}  // namespace

Result<CommandLine> parseCommandLine(int argc, const char* const argv[]) {
    CommandLine commandLine;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
        if (argument == "--help" || argument == "-h") {
            commandLine.help = true;
        } else if (argument == "--version") {
            commandLine.version = true;
        } else if (argument == "--minimized") {
            commandLine.minimized = true;
        } else if (argument.rfind('-', 0) == 0) {
            return Error(fmt::format("unrecognized option '{}'", argument));
        } else {
            return Error(fmt::format("unexpected argument '{}'", argument));
        }
    }
    return commandLine;
}

std::optional<int> answerWithoutRunning(const Result<CommandLine>& commandLine) {
    if (!commandLine) {
        log::errorLine(fmt::format("{}: {}\nTry '{} --help' for more information.", kProgram,
                                   commandLine.error().message(), kProgram));
        return kUsageStatus;
    }
    if (commandLine->help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (commandLine->version) {
        log::out("{} {}", kProgram, QV_VERSION);
        return 0;
    }
    return std::nullopt;
}

}  // namespace qv
