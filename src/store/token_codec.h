// How a token is written into its text column: "qvp1:" and the Base64 of the sealed bytes. A text without the
// prefix is a plain token of an earlier release and is read as it stands.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/data_protector.h"

namespace qv::store {

inline constexpr std::string_view kProtectedTokenPrefix = "qvp1:";

Result<std::string> sealToken(platform::DataProtector& protector, std::string_view token);
Result<std::string> openToken(platform::DataProtector& protector, std::string_view stored);

}  // namespace qv::store
