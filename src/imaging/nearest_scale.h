// Nearest-neighbour scaling of a whole image into a new size, sampling the source at each target pixel's centre.
#pragma once

#include "imaging/rgba_image.h"

namespace qv::imaging {

RgbaImage scaleNearest(const RgbaImage& source, std::uint32_t width, std::uint32_t height);

}  // namespace qv::imaging
