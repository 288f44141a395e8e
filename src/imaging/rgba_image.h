// An 8-bit RGBA raster in memory, rows top to bottom, four bytes per pixel, not premultiplied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::imaging {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    RgbaImage() = default;
    // A fully transparent image of the given size.
    RgbaImage(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}

    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
    std::uint8_t* row(std::uint32_t y) { return pixels.data() + y * stride(); }
    const std::uint8_t* row(std::uint32_t y) const { return pixels.data() + y * stride(); }
};

}  // namespace qv::imaging
