#include "platform/user_folders.h"

#include <cstdlib>

namespace qv::platform {
namespace {

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

std::filesystem::path appDataFolder() {
    if (const char* appData = setting("APPDATA")) return appData;
    if (const char* config = setting("XDG_CONFIG_HOME")) return config;
    if (const char* home = setting("HOME")) return std::filesystem::path(home) / ".config";
    return {};
}

}  // namespace qv::platform
