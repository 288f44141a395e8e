// Whether a screen grab shows rendered text where an earlier grab did not: the footprint benchmark's sign that a
// program has painted its first screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::bench {

// Pixels as the X server gives them (0x00RRGGBB), `width` to a row.
using ScreenPixels = std::vector<std::uint32_t>;

// True once the pixels that changed since `before` hold enough sharp edges, where one changed pixel stands out from
// its changed left neighbour, to be glyphs. A window's plain background or a smooth gradient has none, however many
// shades it brings.
bool showsText(const ScreenPixels& before, const ScreenPixels& now, std::size_t width);

}  // namespace qv::bench
