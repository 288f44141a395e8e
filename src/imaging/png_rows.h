// Reads a PNG one row at a time as 8-bit RGBA, so a consumer that keeps only some rows (a downscale) never holds the
// whole decoded image.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/error.h"

namespace qv::imaging {

struct PngRowHandler {
    // Called once with the image size before any row.
    std::function<void(int width, int height)> onSize;
    // Called for each row, top to bottom; the row's bytes are valid only during the call.
    std::function<void(int y, const std::uint8_t* rgba)> onRow;
};

Status readPngRows(std::span<const std::uint8_t> bytes, const PngRowHandler& handler);

}  // namespace qv::imaging
