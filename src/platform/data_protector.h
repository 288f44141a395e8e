// Per-user protection of secrets kept at rest (the access and refresh tokens): what one user seals only that user
// can open again.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qv::platform {

class DataProtector {
public:
    virtual ~DataProtector() = default;
    // Opaque sealed bytes for the plain bytes.
    virtual Result<std::string> protect(std::string_view plain) = 0;
    // The plain bytes again; fails for bytes sealed by another user or altered since.
    virtual Result<std::string> unprotect(std::string_view sealed) = 0;
};

// The platform's protector. On Linux its key lives in the desktop secret store, or in a file under dataFolder.
std::unique_ptr<DataProtector> makeDataProtector(const std::filesystem::path& dataFolder);

}  // namespace qv::platform
