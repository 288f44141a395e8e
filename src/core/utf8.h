// Text from outside (server bodies, window titles, files) as valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qv::utf8 {

// The text with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed subpart (as Unicode
// recommends and browsers do); valid text comes back unchanged.
std::string repair(std::string_view text);

}  // namespace qv::utf8
