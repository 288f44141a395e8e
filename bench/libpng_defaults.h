// The reference encoder the benchmarks compare against: libpng left at its defaults.
#pragma once

#include <string>

#include "imaging/rgba_image.h"

namespace qv::bench {

// Adaptive row filters, zlib level 6, the opaque pixels written as RGB rows; the PNG file's bytes.
std::string encodeWithLibpngDefaults(const imaging::RgbaImage& image);

}  // namespace qv::bench
