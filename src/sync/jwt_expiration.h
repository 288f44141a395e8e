// Reads the "exp" claim of a JWT without checking its signature: the synchroniser only needs to know when to
// renew the token, the server judges whether it is valid.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"

namespace qv::sync {

// Unix seconds of the token's expiry.
Result<std::int64_t> getJWTExpiration(std::string_view token);

}  // namespace qv::sync
