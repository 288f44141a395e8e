// Reads the PNG layout of screenshots (8-bit RGB or RGBA, not interlaced) without libpng: every chunk's CRC is
// checked, the image data is inflated at once by libdeflate and the row filters are undone in place. Several times
// faster than libpng with zlib, for the price of holding the whole inflated image.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/png_rows.h"

namespace qv::imaging {

// Delivers the rows and returns true for a valid file of that layout. Returns false without calling the handler for
// anything else: other layouts, and any fault (a bad CRC, missing, short or excess image data, a wrong size), which
// the general reader then reads or reports.
bool readPngRowsDirectly(std::span<const std::uint8_t> bytes, const PngRowHandler& handler);

}  // namespace qv::imaging
