#include "platform/linux/master_key.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/base64.h"

namespace qv::platform::linux_impl {
namespace {

constexpr auto kSecretStoreWait = std::chrono::seconds(5);

Error systemError(const std::string& what, const std::filesystem::path& file) {
    return Error(what + " " + file.string() + ": " + std::strerror(errno));
}

Result<MasterKey> readKeyFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return systemError("open", file);
    MasterKey key{};
    const ssize_t count = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (count != static_cast<ssize_t>(key.size())) return Error("key file " + file.string() + " is damaged");
    return key;
}

const SecretSchema* keySchema() {
    static const SecretSchema schema = [] {
        SecretSchema described{};  // zeroed: the attribute after the last one ends the list
        described.name = "com.quorvane.desktop.TokenKey";
        described.flags = SECRET_SCHEMA_NONE;
        described.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return described;
    }();
    return &schema;
}

bool sessionBusAvailable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && *address != '\0';
}

// Runs a secret-store call with a cancellable that fires after a bounded wait, so a locked keyring waiting for a
// prompt cannot hold the start of the application.
template <typename Call>
auto withDeadline(Call call) {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, kSecretStoreWait, [&] { return done; })) g_cancellable_cancel(cancellable);
    });
    auto result = call(cancellable);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    g_object_unref(cancellable);
    return result;
}

}  // namespace

Result<MasterKey> loadOrCreateKeyFile(const std::filesystem::path& file) {
    if (::access(file.c_str(), F_OK) == 0) return readKeyFile(file);

    std::string temporary = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0) return systemError("create", temporary);
    MasterKey key{};
    randombytes_buf(key.data(), key.size());
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        return systemError("write", temporary);
    }
    // link() never replaces: when another process won the race, its key is the one to use.
    const bool linked = ::link(temporary.c_str(), file.c_str()) == 0;
    const int linkErrno = errno;
    ::unlink(temporary.c_str());
    if (linked) return key;
    if (linkErrno == EEXIST) return readKeyFile(file);
    errno = linkErrno;
    return systemError("create", file);
}

namespace {

KeyLookup lookupSecretStoreKey() {
    using Outcome = KeyLookup::Outcome;
    if (!sessionBusAvailable()) return {Outcome::NoSecretStore, {}, "no session bus"};
    GError* error = nullptr;
    gchar* stored = withDeadline([&error](GCancellable* cancellable) {
        return secret_password_lookup_sync(keySchema(), cancellable, &error, "purpose", "token-protection", nullptr);
    });
    if (error != nullptr) {
        const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        const bool timedOut = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        KeyLookup failed{absent ? Outcome::NoSecretStore : Outcome::Failed,
                         {},
                         timedOut ? "no answer within the time limit" : error->message};
        g_error_free(error);
        if (stored != nullptr) secret_password_free(stored);
        return failed;
    }
    if (stored == nullptr) return {};
    auto bytes = base64::decode(stored);
    secret_password_free(stored);
    // A damaged entry opens nothing: it is as good as no key.
    if (!bytes || bytes->size() != sizeof(MasterKey)) return {Outcome::Damaged, {}, {}};
    KeyLookup found{Outcome::Found, {}, {}};
    std::memcpy(found.key.data(), bytes->data(), found.key.size());
    sodium_memzero(bytes->data(), bytes->size());
    return found;
}

bool storeSecretStoreKey(const MasterKey& key) {
    if (!sessionBusAvailable()) return false;
    std::string encoded = base64::encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    const bool stored = withDeadline([&](GCancellable* cancellable) {
        GError* error = nullptr;
        const gboolean ok =
            secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, "Quorvane Desktop token key",
                                       encoded.c_str(), cancellable, &error, "purpose", "token-protection", nullptr);
        if (error != nullptr) g_error_free(error);
        return ok == TRUE;
    });
    sodium_memzero(encoded.data(), encoded.size());
    return stored;
}

bool fileExists(const std::filesystem::path& file) { return ::access(file.c_str(), F_OK) == 0; }

// Remembers that the key lives in the secret store, so that a later start which cannot reach it does not take
// the missing answer for "no key".
void markKeptInSecretStore(const std::filesystem::path& marker) {
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

SecretStore desktopSecretStore() { return {lookupSecretStoreKey, storeSecretStoreKey}; }

Result<MasterKey> loadTokenKey(const std::filesystem::path& dataFolder, const SecretStore& secretStore) {
    using Outcome = KeyLookup::Outcome;
    const std::filesystem::path keyFile = dataFolder / "token.key";
    const std::filesystem::path marker = dataFolder / "token.key.secret-store";
    if (fileExists(keyFile)) return readKeyFile(keyFile);

    const KeyLookup lookup = secretStore.lookup();
    switch (lookup.outcome) {
        case Outcome::Found:
            markKeptInSecretStore(marker);
            return lookup.key;
        case Outcome::Failed:
            return Error("the desktop secret store did not answer (" + lookup.why + "); tried again at next start");
        case Outcome::NoSecretStore:
            if (fileExists(marker)) {
                return Error("the key is kept in the desktop secret store, which cannot be reached (" + lookup.why +
                             "); tried again at next start");
            }
            return loadOrCreateKeyFile(keyFile);
        case Outcome::NoKey:
            // An unlock prompt dismissed by the user is answered as "no value": a key kept there before is not
            // gone, and a new one would make every sealed token unreadable.
            if (fileExists(marker)) {
                return Error(
                    "the desktop secret store gave no key although one is kept there (unlock prompt dismissed?); "
                    "tried again at next start");
            }
            break;
        case Outcome::Damaged:
            break;
    }
    MasterKey key{};
    randombytes_buf(key.data(), key.size());
    if (secretStore.store(key)) {
        markKeptInSecretStore(marker);
        return key;
    }
    return loadOrCreateKeyFile(keyFile);
}

}  // namespace qv::platform::linux_impl

namespace qv::platform {

std::unique_ptr<DataProtector> makeDataProtector(const std::filesystem::path& dataFolder) {
    if (sodium_init() < 0) std::abort();  // no safe way to protect anything without a working libsodium
    return std::make_unique<linux_impl::SodiumDataProtector>(
        [dataFolder] { return linux_impl::loadTokenKey(dataFolder, linux_impl::desktopSecretStore()); });
}

}  // namespace qv::platform
