// PNG reading and writing with libpng. Any PNG colour type and depth is read as 8-bit RGBA; an image whose pixels
// are all opaque is written as 8-bit RGB, others as RGBA, at zlib's default compression level.
#pragma once

#include <cstdio>

#include "core/error.h"
#include "imaging/rgba_image.h"

namespace qv::imaging {

Result<RgbaImage> decodePng(std::FILE* file);

// Fails for an image with no pixels; the stream may then hold a partial file.
Status encodePng(std::FILE* file, const RgbaImage& image);

bool isOpaque(const RgbaImage& image);

}  // namespace qv::imaging
