// Deflate for filtered image rows, the way zlib's default level does it with Z_FILTERED (lazy matching with the same
// limits, matches shorter than six bytes left out, a block every 16383 symbols), but with positions hashed on six
// bytes instead of three: the candidates it walks are all as long as a kept match must be, so it walks far fewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/error.h"
#include "imaging/scratch.h"

namespace qv::imaging {

// The raw deflate stream of `size` bytes of input, in `into`.
Result<std::span<const std::uint8_t>> deflateFiltered(const std::uint8_t* input, std::size_t size, Scratch& into);

}  // namespace qv::imaging
