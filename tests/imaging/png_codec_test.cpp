#include "imaging/png_codec.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <memory>

#include "support/png_files.h"
#include "support/temp_home.h"

namespace qv::imaging {
namespace {

using test::pixelAt;
using test::PngPixels;
using test::readPng;
using test::writePng;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

class PngCodecTest : public ::testing::Test {
protected:
    Result<RgbaImage> decodeFile(const std::filesystem::path& file) {
        FileHandle handle(std::fopen(file.c_str(), "rb"));
        EXPECT_TRUE(handle) << file;
        return decodePng(handle.get());
    }
    Status encodeFile(const std::filesystem::path& file, const RgbaImage& image) {
        FileHandle handle(std::fopen(file.c_str(), "wb"));
        EXPECT_TRUE(handle) << file;
        return encodePng(handle.get(), image);
    }
    std::uint32_t rgbaOf(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = image.row(y) + x * 4;
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    }

    test::TempHome home_;
};

// Distinct colours per pixel, so a swapped channel or a shifted row shows.
std::uint32_t pattern(std::uint32_t x, std::uint32_t y) {
    return (x * 40 + 1) << 24 | (y * 50 + 2) << 16 | ((x + y) * 10 + 3) << 8 | (0x80 + x * 16 + y);
}

TEST_F(PngCodecTest, ReadsEveryStoredFormatAsRgba8) {
    struct Case {
        const char* name;
        std::uint32_t format;
        std::function<std::uint32_t(std::uint32_t)> expected;  // the pattern as the format keeps it
    };
    const std::vector<Case> cases = {
        {"gray", PNG_FORMAT_GRAY, [](std::uint32_t c) { return (c >> 24) * 0x01010100u | 0xFF; }},
        {"gray-alpha", PNG_FORMAT_GA, [](std::uint32_t c) { return (c >> 24) * 0x01010100u | (c & 0xFF); }},
        {"rgb", PNG_FORMAT_RGB, [](std::uint32_t c) { return c | 0xFF; }},
        {"rgba", PNG_FORMAT_RGBA, [](std::uint32_t c) { return c; }},
        {"rgb-16", PNG_FORMAT_LINEAR_RGB, [](std::uint32_t c) { return c | 0xFF; }},
    };
    for (const auto& c : cases) {
        const auto file = home_.path() / (std::string(c.name) + ".png");
        writePng(file, 4, 3, c.format, pattern);
        auto image = decodeFile(file);
        ASSERT_TRUE(image) << c.name << ": " << image.error().message();
        ASSERT_EQ(image->width, 4u) << c.name;
        ASSERT_EQ(image->height, 3u) << c.name;
        for (std::uint32_t y = 0; y < 3; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(rgbaOf(*image, x, y), c.expected(pattern(x, y))) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(PngCodecTest, WritesOpaqueImagesAsRgbAndOthersWithAlpha) {
    struct Case {
        const char* name;
        std::uint8_t alphaOfLastPixel;
        std::uint32_t storedFormat;
    };
    for (const auto& c : std::vector<Case>{{"opaque", 0xFF, PNG_FORMAT_RGB}, {"translucent", 0x7F, PNG_FORMAT_RGBA}}) {
        RgbaImage image(5, 2);
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 5; ++x) {
                std::uint8_t* p = image.row(y) + x * 4;
                p[0] = static_cast<std::uint8_t>(x * 50), p[1] = static_cast<std::uint8_t>(y * 90), p[2] = 7,
                p[3] = 0xFF;
            }
        }
        image.row(1)[4 * 4 + 3] = c.alphaOfLastPixel;
        const auto file = home_.path() / (std::string(c.name) + ".png");
        ASSERT_TRUE(encodeFile(file, image)) << c.name;

        const PngPixels written = readPng(file);
        EXPECT_EQ(written.format, c.storedFormat) << c.name;
        ASSERT_EQ(written.width, 5u);
        ASSERT_EQ(written.height, 2u);
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 5; ++x) {
                EXPECT_EQ(pixelAt(written, x, y), rgbaOf(image, x, y)) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(PngCodecTest, RefusesImagesWithoutPixels) {
    for (const auto& [width, height, text] : std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
             {0, 6, "png: invalid image size: 0x6"}, {3, 0, "png: invalid image size: 3x0"}}) {
        const auto status = encodeFile(home_.path() / "empty.png", RgbaImage(width, height));
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message(), text);
    }
}

TEST_F(PngCodecTest, ReportsFilesThatAreNotWholePngs) {
    const auto good = home_.path() / "good.png";
    writePng(good, 64, 64, PNG_FORMAT_RGB, pattern);
    const std::string bytes = test::readFile(good);
    struct Case {
        const char* name;
        std::string content;
    };
    for (const auto& c : std::vector<Case>{
             {"text", "not an image at all"}, {"empty", ""}, {"truncated", bytes.substr(0, bytes.size() / 2)}}) {
        const auto file = home_.path() / c.name;
        test::writeFile(file, c.content);
        auto image = decodeFile(file);
        ASSERT_FALSE(image) << c.name;
        EXPECT_EQ(image.error().message().rfind("png: ", 0), 0u) << c.name << ": " << image.error().message();
    }
}

}  // namespace
}  // namespace qv::imaging
