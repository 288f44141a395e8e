// Deflate for screens where photographs and drawn content share the rows: on a photograph, the matches a fast search
// finds are mostly a few bytes long and cost more bits than the bytes they replace, so there the bytes go as literals
// under a code of their own, which also takes no search; elsewhere libdeflate searches as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/error.h"
#include "imaging/scratch.h"

namespace qv::imaging {

struct MixedDeflateScratch {
    Scratch stream;  // the raw deflate stream
    Scratch run;     // libdeflate's stream of one run of bands
};

// A raw deflate stream of `size` bytes of filtered rows of rowBytes each, taken in bands of a few rows: a band goes
// as literals where that is shorter than libdeflate's fast level makes it on its own, and consecutive other bands go
// together through libdeflate at `level`. The stream lies in scratch.stream. Empty when no band goes as literals (the
// stream would be libdeflate's own at `level`), judged before the expensive part.
Result<std::optional<std::span<const std::uint8_t>>> deflateMixed(const std::uint8_t* input, std::size_t size,
                                                                  std::size_t rowBytes, int level,
                                                                  MixedDeflateScratch& scratch);

}  // namespace qv::imaging
