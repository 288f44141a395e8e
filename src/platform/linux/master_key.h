// Where the per-user master key of the token protection lives on Linux: the desktop secret store when a session
// bus offers one, else a key file readable only by the user.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/linux/sodium_data_protector.h"

namespace qv::platform::linux_impl {

// Reads the key file, creating it atomically (mode 0600) with a random key when it is missing.
Result<MasterKey> loadOrCreateKeyFile(const std::filesystem::path& file);

// What the secret store answered when asked for the key.
struct KeyLookup {
    enum class Outcome {
        Found,
        NoKey,          // it answered "no value": none kept, or an unlock prompt was dismissed
        Damaged,        // it answered with a value that is no key: as good as none
        NoSecretStore,  // there is none to ask: no session bus, or no secret service on it
        Failed,         // it did not answer: locked, still starting, time-out
    };
    Outcome outcome = Outcome::NoKey;
    MasterKey key{};
    std::string why{};  // for NoSecretStore and Failed
};

struct SecretStore {
    std::function<KeyLookup()> lookup;
    // False when the key could not be kept there.
    std::function<bool(const MasterKey&)> store;
};

// The desktop secret store through libsecret on the session bus.
SecretStore desktopSecretStore();

// The key of this data folder. A key file, once it exists, is the key. Otherwise the secret store's key; a new key
// is made only when no secret store ever held one. A secret store that fails to answer, or answers without the key
// it was given (a dismissed unlock prompt), gives an error and no new key, so tokens sealed under the old one stay
// openable later.
Result<MasterKey> loadTokenKey(const std::filesystem::path& dataFolder, const SecretStore& secretStore);

}  // namespace qv::platform::linux_impl
