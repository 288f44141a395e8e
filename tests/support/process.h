// Runs a program to its end with a given environment and working directory, capturing what it printed.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

struct ProcessResult {
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// The current environment with `overrides` applied (an empty value unsets the variable), as NAME=VALUE texts.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overrides);

// The child gets the current environment with `environment` applied on top (an empty value unsets the variable).
ProcessResult runProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                         const std::filesystem::path& workingDirectory);

}  // namespace qv::test
