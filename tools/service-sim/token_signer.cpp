#include "token_signer.h"

#include <sodium.h>

#include <stdexcept>

#include "core/base64.h"
#include "random_ids.h"

namespace qv::sim {

TokenSigner::TokenSigner() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    crypto_auth_hmacsha256_keygen(key_.data());
}

std::string TokenSigner::signature(std::string_view signingInput) const {
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(),
                           key_.data());
    return base64Url(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

std::string TokenSigner::sign(const nlohmann::json& claims) const {
    static const std::string header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    // Claims hold names and e-mails: encoded like every other text, so bytes that are not UTF-8 cannot throw here.
    const std::string signingInput =
        header + "." + base64Url(claims.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return signingInput + "." + signature(signingInput);
}

Result<nlohmann::json> TokenSigner::verify(std::string_view token, std::int64_t nowUnixSeconds) const {
    const auto lastDot = token.rfind('.');
    const auto firstDot = token.find('.');
    if (firstDot == std::string_view::npos || lastDot == firstDot) return Error("malformed token");
    const std::string_view signingInput = token.substr(0, lastDot);
    const std::string expected = signature(signingInput);
    const std::string_view given = token.substr(lastDot + 1);
    if (given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), expected.size()) != 0) {
        return Error("token signature does not match");
    }
    auto payload = base64::decode(signingInput.substr(firstDot + 1), base64::Alphabet::UrlSafe);
    if (!payload) return wrap("malformed token payload", payload.error());
    auto claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer()) {
        return Error("malformed token claims");
    }
    if (claims["exp"].get<std::int64_t>() <= nowUnixSeconds) return Error("token expired");
    return claims;
}

}  // namespace qv::sim
