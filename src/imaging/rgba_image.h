// An image in memory: 8-bit R, G, B, A per pixel, rows top to bottom with no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::imaging {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    RgbaImage() = default;
    RgbaImage(int width, int height)
        : width(width), height(height), pixels(static_cast<std::size_t>(width) * height * 4) {}

    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
    std::uint8_t* row(int y) { return pixels.data() + stride() * y; }
    const std::uint8_t* row(int y) const { return pixels.data() + stride() * y; }
};

}  // namespace qv::imaging
