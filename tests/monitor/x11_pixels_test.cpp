#include "platform/linux/x11_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::platform {
namespace {

TEST(PixelLayout, ConvertsEachServerLayoutToOpaqueRgba) {
    struct Case {
        std::string name;
        PixelLayout layout;
        int width;
        std::vector<std::uint8_t> row;  // one row as the server sends it, padding included
        std::vector<std::uint8_t> rgba;
    };
    const PixelLayout bgrx;
    PixelLayout xrgb = bgrx;
    xrgb.mostSignificantByteFirst = true;
    PixelLayout packed24 = bgrx;
    packed24.bitsPerPixel = 24;
    PixelLayout rgb565{.bitsPerPixel = 16, .redMask = 0xF800, .greenMask = 0x07E0, .blueMask = 0x001F};
    PixelLayout bgr32{.redMask = 0x0000FF, .greenMask = 0x00FF00, .blueMask = 0xFF0000};
    for (const auto& c : std::vector<Case>{
             {"B,G,R,X with a non-zero X byte",
              bgrx,
              2,
              {0x10, 0x20, 0x30, 0x99, 0xFF, 0x00, 0x7F, 0x00},
              {0x30, 0x20, 0x10, 0xFF, 0x7F, 0x00, 0xFF, 0xFF}},
             {"X,R,G,B most significant first",
              xrgb,
              2,
              {0x00, 0x30, 0x20, 0x10, 0x00, 0x7F, 0x00, 0xFF},
              {0x30, 0x20, 0x10, 0xFF, 0x7F, 0x00, 0xFF, 0xFF}},
             {"24 bits packed, row padded to 32 bits",
              packed24,
              2,
              {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE},
              {0x03, 0x02, 0x01, 0xFF, 0x06, 0x05, 0x04, 0xFF}},
             {"16-bit 5-6-5",
              rgb565,
              4,
              {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84},
              {0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x83, 0x81, 0x83, 0xFF}},
             {"red in the low byte", bgr32, 1, {0x11, 0x22, 0x33, 0x00}, {0x11, 0x22, 0x33, 0xFF}},
         }) {
        ASSERT_EQ(c.layout.rowBytes(c.width), c.row.size()) << c.name;
        // Two identical rows: the second must be found one stride further on.
        std::vector<std::uint8_t> data = c.row;
        data.insert(data.end(), c.row.begin(), c.row.end());
        const auto image = c.layout.toRgba(data.data(), c.row.size(), c.width, 2);
        std::vector<std::uint8_t> expected = c.rgba;
        expected.insert(expected.end(), c.rgba.begin(), c.rgba.end());
        EXPECT_EQ(image.pixels, expected) << c.name;
    }
}

}  // namespace
}  // namespace qv::platform
