// Authenticated encryption (XSalsa20-Poly1305) of secrets under a per-user master key.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/data_protector.h"

namespace qv::platform::linux_impl {

using MasterKey = std::array<unsigned char, 32>;
using MasterKeyLoader = std::function<Result<MasterKey>()>;

class SodiumDataProtector : public DataProtector {
public:
    // The key is loaded on first use, so nothing touches the secret store or the disk before a token is saved.
    explicit SodiumDataProtector(MasterKeyLoader loadKey) : loadKey_(std::move(loadKey)) {}

    Result<std::string> protect(std::string_view plain) override;
    Result<std::string> unprotect(std::string_view sealed) override;

private:
    Result<MasterKey> key();

    MasterKeyLoader loadKey_;
    std::mutex mutex_;
    std::optional<MasterKey> key_;
};

}  // namespace qv::platform::linux_impl
