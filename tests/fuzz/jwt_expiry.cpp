// The expiry reader over tokens from the authentication server. The first byte chooses the form: the raw text as a
// token, or the rest of the input as the claims of an otherwise well-formed token (so the JSON reading is reached).
#include "core/base64.h"
#include "fuzz/fuzz_input.h"
#include "sync/jwt_expiration.h"

namespace {

std::string tokenWithClaims(std::string_view claims) {
    std::string payload = qv::base64::encode(claims);
    for (char& c : payload) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!payload.empty() && payload.back() == '=') payload.pop_back();
    return "eyJhbGciOiJIUzI1NiJ9." + payload + ".c2lnbmF0dXJl";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest = qv::fuzz::asText(data + 1, size - 1);
    const auto expiry = qv::sync::getJWTExpiration((data[0] & 1) != 0 ? tokenWithClaims(rest) : std::string(rest));
    if (!expiry) qv::fuzz::require(!expiry.error().message().empty(), "a failure says what failed");
    return 0;
}
