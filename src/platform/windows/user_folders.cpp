// Read as wide text: the narrow environment holds the ANSI code page's spelling, which loses a user name in
// another script.
#include "platform/user_folders.h"

#include <cstdlib>

namespace qv::platform {
namespace {

std::filesystem::path wideSetting(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? value : L"";
}

}  // namespace

std::filesystem::path homeFolder() { return wideSetting(L"USERPROFILE"); }

std::filesystem::path appDataFolder() { return wideSetting(L"APPDATA"); }

}  // namespace qv::platform
