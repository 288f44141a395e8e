#include "platform/program_file.h"

#include <system_error>

namespace qv::platform {

std::filesystem::path programFile(std::string_view startedAs) {
    std::error_code error;
    auto file = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::path(startedAs);
    return file;
}

}  // namespace qv::platform
