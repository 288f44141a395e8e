#include "imaging/png_codec.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/temp_home.h"

namespace qv::imaging {
namespace {

// A gradient with a few hard edges, so the encoder sees more than one flat colour.
RgbaImage pattern(int width, int height, std::uint8_t alpha) {
    RgbaImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.row(y) + 4 * x;
            pixel[0] = static_cast<std::uint8_t>(x * 7);
            pixel[1] = static_cast<std::uint8_t>(y * 13);
            pixel[2] = (x / 5 + y / 3) % 2 ? 0xFF : 0x10;
            pixel[3] = (x == 3 && y == 2) ? alpha : 0xFF;
        }
    }
    return image;
}

// Byte 25 of a PNG file is the colour type of its header chunk: 2 for RGB, 6 for RGBA.
int colourType(const std::string& png) { return static_cast<unsigned char>(png.at(25)); }

std::span<const std::uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PngCodec, RoundTripsPixelsAndWritesRgbOnlyForOpaqueImages) {
    struct Case {
        std::uint8_t alpha;
        int colourType;
    };
    for (const auto& c : {Case{0xFF, 2}, Case{0x80, 6}, Case{0x00, 6}}) {
        const RgbaImage original = pattern(37, 21, c.alpha);
        auto png = encodePngToBytes(original);
        ASSERT_TRUE(png.ok()) << png.error().message();
        EXPECT_EQ(png->substr(1, 3), "PNG");
        EXPECT_EQ(colourType(*png), c.colourType) << int(c.alpha);
        auto decoded = decodePng(asBytes(*png));
        ASSERT_TRUE(decoded.ok()) << decoded.error().message();
        EXPECT_EQ(decoded->width, 37);
        EXPECT_EQ(decoded->height, 21);
        EXPECT_EQ(decoded->pixels, original.pixels) << int(c.alpha);
    }
}

TEST(PngCodec, FileEncodingMatchesMemoryEncodingAndReadsBack) {
    test::TempHome home;
    const auto file = home.path() / "image.png";
    const RgbaImage original = pattern(64, 48, 0xFF);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(encodePng(original, out).ok());
    ASSERT_EQ(std::fclose(out), 0);
    EXPECT_EQ(test::readFile(file), *encodePngToBytes(original));
    auto decoded = decodePngFile(file);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message();
    EXPECT_EQ(decoded->pixels, original.pixels);
}

TEST(PngCodec, ReportsFailuresInsteadOfWritingBrokenFiles) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    const auto written = encodePng(pattern(200, 200, 0xFF), full);
    std::fclose(full);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message(), "png encode: write failed");

    EXPECT_FALSE(encodePngToBytes(RgbaImage()).ok());
    const auto garbage = decodePng(asBytes("not a png at all"));
    ASSERT_FALSE(garbage.ok());
    EXPECT_TRUE(garbage.error().message().starts_with("png decode: ")) << garbage.error().message();
    auto truncated = *encodePngToBytes(pattern(40, 40, 0xFF));
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(decodePng(asBytes(truncated)).ok());
    EXPECT_FALSE(decodePngFile("/nonexistent/image.png").ok());
}

}  // namespace
}  // namespace qv::imaging
