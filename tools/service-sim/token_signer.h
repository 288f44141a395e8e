// Access tokens: HS256 JSON web tokens signed with a key made afresh for each run, so only tokens this run issued
// are accepted back.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qv::sim {

class TokenSigner {
public:
    TokenSigner();

    std::string sign(const nlohmann::json& claims) const;

    // The claims of a token this signer issued whose "exp" is later than now; else why it is refused.
    Result<nlohmann::json> verify(std::string_view token, std::int64_t nowUnixSeconds) const;

private:
    std::string signature(std::string_view signingInput) const;

    std::array<unsigned char, 32> key_{};
};

}  // namespace qv::sim
