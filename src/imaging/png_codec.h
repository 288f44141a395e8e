// PNG files: screenshots are written as 8-bit RGB when opaque (RGBA otherwise), rows filtered adaptively and deflated
// by libdeflate; any PNG reads back (through libpng) as RGBA.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "core/error.h"
#include "imaging/rgba_image.h"

namespace qv::imaging {

// Writes the whole PNG to an open stream; the caller closes it (and must check that close too).
Status encodePng(const RgbaImage& image, std::FILE* out);
Result<std::string> encodePngToBytes(const RgbaImage& image);

Result<RgbaImage> decodePng(std::span<const std::uint8_t> bytes);
Result<RgbaImage> decodePngFile(const std::filesystem::path& file);

}  // namespace qv::imaging
