// How an X server lays out the pixels of its screen images, and their conversion to RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/rgba_image.h"

namespace qv::platform {

struct PixelLayout {
    int bitsPerPixel = 32;  // 16, 24 or 32
    int scanlinePad = 32;   // bits each row is padded to
    bool mostSignificantByteFirst = false;
    std::uint32_t redMask = 0xFF0000;
    std::uint32_t greenMask = 0x00FF00;
    std::uint32_t blueMask = 0x0000FF;

    std::size_t rowBytes(int width) const {
        const std::size_t bits = static_cast<std::size_t>(width) * bitsPerPixel;
        const std::size_t pad = static_cast<std::size_t>(scanlinePad);
        return (bits + pad - 1) / pad * pad / 8;
    }

    // Opaque RGBA of a Z-pixmap image; the bits outside the three masks (the X byte of 32-bit pixels) are ignored.
    imaging::RgbaImage toRgba(const std::uint8_t* data, std::size_t stride, int width, int height) const;
};

}  // namespace qv::platform
