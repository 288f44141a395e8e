// The optional .env configuration file: its grammar and the search that loads the first one found into the
// process environment, without overriding what the environment already holds.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace qv {

struct EnvEntry {
    std::string key;
    std::string value;
};

// One KEY=VALUE per line; blank lines and lines starting with # are skipped; an "export " prefix is allowed; a value
// may be wrapped in single or double quotes; an unquoted value ends at " #". Any other line fails the whole text.
Result<std::vector<EnvEntry>> parseEnvText(std::string_view text);

// The per-user folder searched for .env: the system's application data folder (%APPDATA% on Windows; on Linux
// $APPDATA, else $XDG_CONFIG_HOME, else ~/.config) joined with "Velmora" and "QV Desktop".
std::filesystem::path appDataFolder();

// Loads the first of ".env", <app data>/.env and the company's .env (for the installed program in its configuration
// folder, else beside the program) that can be read and parsed, printing what it did; a candidate that exists but
// cannot be read or parsed is skipped with a warning line.
// `programPath` is UTF-8 text.
void loadEnvFile(std::string_view programPath);

}  // namespace qv
