// Where the per-user master key of the token protection lives on Linux: the desktop secret store when a session
// bus offers one, else a key file readable only by the user.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/linux/sodium_data_protector.h"

namespace qv::platform::linux_impl {

// Reads the key file, creating it atomically (mode 0600) with a random key when it is missing.
Result<MasterKey> loadOrCreateKeyFile(const std::filesystem::path& file);

// The key kept in the desktop secret store; nothing when none is reachable or it holds no key yet.
std::optional<MasterKey> lookupSecretStoreKey();
// Keeps a key in the desktop secret store; false when none is reachable.
bool storeSecretStoreKey(const MasterKey& key);

}  // namespace qv::platform::linux_impl
