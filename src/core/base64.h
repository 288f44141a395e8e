// Base64 in the standard and URL-safe alphabets.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace qv::base64 {

enum class Alphabet { Standard, UrlSafe };

// Standard alphabet with padding.
std::string encode(std::string_view bytes);

// Padding is required exactly when the alphabet's encoder would write it: Standard expects it, UrlSafe
// accepts none.
Result<std::string> decode(std::string_view text, Alphabet alphabet = Alphabet::Standard);

}  // namespace qv::base64
