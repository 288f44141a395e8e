// How much room the file system holding a folder has left for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/error.h"

namespace qv::platform {

class FreeSpace {
public:
    virtual ~FreeSpace() = default;
    // Bytes an unprivileged user may still write on the file system that holds `folder`.
    virtual Result<std::uint64_t> availableBytes(const std::filesystem::path& folder) = 0;
};

std::unique_ptr<FreeSpace> makeFreeSpace();

}  // namespace qv::platform
