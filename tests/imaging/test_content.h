// Test images of the kinds the encoder and readers meet, each favouring other row filters.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "imaging/rgba_image.h"

namespace qv::test {

// Text-like ink: strokes in cells, some cells left empty.
inline bool inkAt(int x, int y) { return (x % 9 < 2 || y % 13 == 4) && (x / 40 + y / 26) % 3 != 0; }

// kind: "noise", "gradient", "text", "taskbar" (a flat screen above a 40-row patterned bar), "text bands" (a flat
// screen with a few short bands of text), "photo" (smooth shades with grain, as a photograph's, and a window of text
// over part of it) or anything else for a flat colour; every pixel gets the given alpha.
inline imaging::RgbaImage content(const std::string& kind, int width, int height, std::uint8_t alpha = 0xFF) {
    imaging::RgbaImage image(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.row(y) + 4 * x;
            const bool inTaskbar = kind == "taskbar" && y >= height - 40;
            const bool inTextBand = kind == "text bands" && y % 270 >= 200 && y % 270 < 226 && x % 960 < 700;
            const bool inWindow = x >= width / 3 && x < width / 3 * 2 && y >= height / 4 && y < height / 2;
            if (kind == "photo" && !inWindow) {
                std::uniform_int_distribution<int> grain(-6, 6);
                const double shade = 60 * std::sin(x / 37.0) + 40 * std::cos(y / 23.0);
                for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(120 + 20 * c + shade + grain(random));
            } else if (kind == "photo") {
                std::fill(pixel, pixel + 3, inkAt(x, y) ? 0x20 : 0xF4);
            } else if (kind == "noise") {
                for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(random());
            } else if (kind == "gradient") {
                pixel[0] = static_cast<std::uint8_t>(255 * x / width);
                pixel[1] = static_cast<std::uint8_t>(255 * y / height);
                pixel[2] = static_cast<std::uint8_t>(128 + (x - y) / 3);
            } else if (kind == "text" || inTextBand) {
                std::fill(pixel, pixel + 3, inkAt(x, y) ? 0x20 : 0xF4);
            } else if (inTaskbar) {
                const int row = y - (height - 40);
                const bool icon = x % 48 >= 8 && x % 48 < 40 && row >= 4 && row < 36 && (x < 480 || x >= width - 160);
                pixel[0] = static_cast<std::uint8_t>(icon ? ((x % 48) * 37 + row * 101) % 251 : 0x30);
                pixel[1] = static_cast<std::uint8_t>(icon ? ((x % 48) * 3) ^ (row * 7) : 0x30);
                pixel[2] = static_cast<std::uint8_t>(icon ? 0x80 + (x / 48) % 4 * 20 : 0x38);
            } else {
                pixel[0] = 0x2B, pixel[1] = 0x57, pixel[2] = 0x9A;
            }
            pixel[3] = alpha;
        }
    }
    return image;
}

}  // namespace qv::test
