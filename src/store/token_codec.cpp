#include "store/token_codec.h"

#include "core/base64.h"

namespace qv::store {

Result<std::string> sealToken(platform::DataProtector& protector, std::string_view token) {
    if (token.empty()) return std::string();
    auto sealed = protector.protect(token);
    if (!sealed) return wrap("failed to protect token", sealed.error());
    return std::string(kProtectedTokenPrefix) + base64::encode(*sealed);
}

Result<std::string> openToken(platform::DataProtector& protector, std::string_view stored) {
    if (stored.substr(0, kProtectedTokenPrefix.size()) != kProtectedTokenPrefix) return std::string(stored);
    auto sealed = base64::decode(stored.substr(kProtectedTokenPrefix.size()));
    if (!sealed) return wrap("failed to read protected token", sealed.error());
    auto token = protector.unprotect(*sealed);
    if (!token) return wrap("failed to unprotect token", token.error());
    return token;
}

}  // namespace qv::store
