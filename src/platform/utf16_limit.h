// Cutting UTF-8 text to a length counted in UTF-16 code units, the way Windows' fixed title buffers cut it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::platform {

// The longest prefix of whole characters that takes at most `units` UTF-16 code units; a byte that does not begin a
// valid UTF-8 sequence counts as one unit.
std::string cutToUtf16Units(std::string_view text, std::size_t units);

}  // namespace qv::platform
