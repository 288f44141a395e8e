#include "platform/linux/sodium_data_protector.h"

#include <sodium.h>

namespace qv::platform::linux_impl {

Result<MasterKey> SodiumDataProtector::key() {
    std::lock_guard lock(mutex_);
    if (!key_) {
        auto loaded = loadKey_();
        if (!loaded) return wrap("failed to load the token protection key", loaded.error());
        key_ = *loaded;
    }
    return *key_;
}

Result<std::string> SodiumDataProtector::protect(std::string_view plain) {
    auto masterKey = key();
    if (!masterKey) return masterKey.error();
    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), nonce, masterKey->data());
    return sealed;
}

Result<std::string> SodiumDataProtector::unprotect(std::string_view sealed) {
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return Error("protected value is too short");
    }
    auto masterKey = key();
    if (!masterKey) return masterKey.error();
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::size_t cipherLength = sealed.size() - crypto_secretbox_NONCEBYTES;
    std::string plain(cipherLength - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   cipherLength, nonce, masterKey->data()) != 0) {
        return Error("protected value cannot be opened by this user");
    }
    return plain;
}

}  // namespace qv::platform::linux_impl
