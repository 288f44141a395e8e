// The simulator's command line and the settings it reads from its environment.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "sim_config.h"

namespace qv::sim {

struct CommandLine {
    SimPorts ports;
    std::string envFile;  // loaded before the settings are read; the environment wins
    bool help = false;
    SimConfig config;
};

extern const char* const kUsage;

// The options after the program name. The settings are not read here (see `applySettings`).
Result<CommandLine> parseCommandLine(const std::vector<std::string>& args);

// Fills the credentials and the account from the environment; fails naming a required setting that is missing.
Status applySettings(SimConfig& config);

// Loads KEY=VALUE lines into the environment without replacing variables already set.
Status loadEnvFile(const std::string& path);

}  // namespace qv::sim
