// PNG files for tests, written and read through libpng's simplified API: independent of the code under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace qv::test {

struct PngPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;        // PNG_FORMAT_* of the file as stored
    std::vector<std::uint8_t> rgba;  // 4 bytes per pixel
};

// Writes a PNG in the given PNG_FORMAT_* (gray, RGB, RGBA, their 16-bit linear forms, ...) with the colours given
// for each pixel as RGBA.
void writePng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height, std::uint32_t format,
              const std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>& rgbaAt);

// Writes an interlaced (Adam7) 8-bit RGBA PNG.
void writeInterlacedPng(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                        const std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>& rgbaAt);

// Reads any PNG as 8-bit RGBA; fails the current test when the file does not decode.
PngPixels readPng(const std::filesystem::path& file);

// 0xRRGGBBAA of a pixel.
std::uint32_t pixelAt(const PngPixels& image, std::uint32_t x, std::uint32_t y);

}  // namespace qv::test
