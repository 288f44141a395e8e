// Reads a PNG row by row as 8-bit RGB (images without any transparency) or RGBA, so a consumer that keeps only some
// rows (a downscale) never holds a decoded RGBA copy. The layout of screenshots is inflated whole and fast (see
// png_direct_reader.h); any other PNG is read through libpng one row at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/error.h"

namespace qv::imaging {

struct PngRowHandler {
    // Called once before any row with the image size and the bytes per pixel of its rows: 3 (R, G, B; opaque) or
    // 4 (R, G, B, A).
    std::function<void(int width, int height, int channels)> onSize;
    // Called for each row, top to bottom; the row's bytes are valid only during the call.
    std::function<void(int y, const std::uint8_t* pixels)> onRow;
};

Status readPngRows(std::span<const std::uint8_t> bytes, const PngRowHandler& handler);

}  // namespace qv::imaging
