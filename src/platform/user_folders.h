// The user's own folders, as the system names them.
#pragma once

#include <filesystem>

namespace qv::platform {

// The home folder: $HOME on Linux, %USERPROFILE% on Windows; empty (so paths under it are relative) when unset.
std::filesystem::path homeFolder();

// The per-user application data folder: %APPDATA% on Windows; on Linux $APPDATA when set, else $XDG_CONFIG_HOME,
// else ~/.config. Empty when none of them is known.
std::filesystem::path appDataFolder();

}  // namespace qv::platform
