#include "platform/free_space.h"

#include <fmt/core.h>

#include "core/path_text.h"

namespace qv::platform {
namespace {

// The standard library asks statvfs on Linux and GetDiskFreeSpaceExW on Windows.
class FileSystemFreeSpace : public FreeSpace {
public:
    Result<std::uint64_t> availableBytes(const std::filesystem::path& folder) override {
        std::error_code error;
        const auto space = std::filesystem::space(folder, error);
        if (error) return Error(fmt::format("free space of {}: {}", pathText(folder), error.message()));
        return static_cast<std::uint64_t>(space.available);
    }
};

}  // namespace

std::unique_ptr<FreeSpace> makeFreeSpace() { return std::make_unique<FileSystemFreeSpace>(); }

}  // namespace qv::platform
