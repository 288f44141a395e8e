// Identifiers the simulator issues: version-4 UUIDs and opaque session tokens.
#pragma once

#include <string>

namespace qv::sim {

std::string randomUuid();

// 32 random bytes in URL-safe Base64 without padding.
std::string randomToken();

// URL-safe Base64 without padding, as JSON web tokens use it.
std::string base64Url(std::string_view bytes);

}  // namespace qv::sim
