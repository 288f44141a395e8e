#include "platform/program_file.h"

#include <windows.h>

#include <string>

namespace qv::platform {

// The module's own path, as wide text: the program may sit in a folder whose name the ANSI code page cannot spell.
std::filesystem::path programFile(std::string_view startedAs) {
    std::wstring file(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0) return std::filesystem::path(startedAs);
        if (length < file.size()) {
            file.resize(length);
            return file;
        }
        file.resize(file.size() * 2);
    }
}

}  // namespace qv::platform
