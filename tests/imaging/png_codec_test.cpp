#include "imaging/png_codec.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/frame_files.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "test_content.h"

namespace qv::imaging {
namespace {

using test::content;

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

// The pixels as a PNG stores them: RGB for an opaque image, RGBA otherwise.
std::string storedPixels(const RgbaImage& image, int channels) {
    std::string bytes;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        bytes.append(reinterpret_cast<const char*>(image.pixels.data() + i), channels);
    }
    return bytes;
}

// Decodes with the second, libpng-free reader and compares its pixels with the source.
void expectSecondReaderSees(const RgbaImage& original, const std::string& png, const std::string& label) {
    test::TempHome home;
    const auto file = home.path() / "image.png";
    const auto pixels = home.path() / "pixels.bin";
    test::writeFile(file, png);
    const auto read =
        test::runProcess({"/usr/bin/python3", QV_SECOND_PNG_READER, file.string(), pixels.string()}, {}, home.path());
    ASSERT_EQ(read.exitStatus, 0) << label << ": " << read.standardOutput << read.standardError;
    const int channels = colourType(png) == 2 ? 3 : 4;
    EXPECT_EQ(read.standardOutput, fmt::format("{} {} {}\n", original.width, original.height, channels)) << label;
    EXPECT_TRUE(test::readFile(pixels) == storedPixels(original, channels)) << label;
}

TEST(PngCodec, EveryKindOfContentDecodesToTheSamePixelsInTwoReaders) {
    struct Case {
        std::string kind;
        int width, height;
    };
    for (const auto& c : std::vector<Case>{{"noise", 61, 40},
                                           {"gradient", 257, 33},
                                           {"text", 200, 60},
                                           {"flat", 50, 20},
                                           {"noise", 1, 9},
                                           {"gradient", 9, 1},
                                           {"flat", 1, 1},
                                           {"photo", 800, 200},
                                           // Long runs of repeated rows, shorter ones and rows that differ in one file,
                                           // and runs of rows too narrow for a full copy.
                                           {"taskbar", 640, 300},
                                           {"text bands", 1000, 560},
                                           {"flat", 3, 30000},
                                           {"flat", 1, 70000}}) {
        const std::string label = fmt::format("{} {}x{}", c.kind, c.width, c.height);
        const RgbaImage original = content(c.kind, c.width, c.height);
        auto png = encodePngToBytes(original);
        ASSERT_TRUE(png.ok()) << label << ": " << png.error().message();
        auto decoded = decodePng(asBytes(*png));
        ASSERT_TRUE(decoded.ok()) << label << ": " << decoded.error().message();
        EXPECT_TRUE(decoded->pixels == original.pixels) << label;
        expectSecondReaderSees(original, *png, label);
    }
    const RgbaImage translucent = pattern(23, 17, 0x40);
    expectSecondReaderSees(translucent, *encodePngToBytes(translucent), "translucent");
}

// Every frame of the benchmark folder: whole frames through libpng, a corner of each through the slower second reader.
TEST(PngCodec, BenchmarkFramesDecodeToTheirOwnPixels) {
    const auto frames = test::frameFiles(QV_BENCH_FRAMES);
    if (frames.empty()) GTEST_SKIP() << "no frames in " << QV_BENCH_FRAMES;
    for (const auto& frame : frames) {
        const std::string label = frame.filename().string();
        auto source = decodePngFile(frame);
        ASSERT_TRUE(source.ok()) << label << ": " << source.error().message();
        auto png = encodePngToBytes(*source);
        ASSERT_TRUE(png.ok()) << label;
        auto decoded = decodePng(asBytes(*png));
        ASSERT_TRUE(decoded.ok()) << label << ": " << decoded.error().message();
        EXPECT_TRUE(decoded->pixels == source->pixels) << label;

        RgbaImage corner(std::min(source->width, 320), std::min(source->height, 120));
        for (int y = 0; y < corner.height; ++y) {
            std::copy_n(source->row(y + source->height - corner.height), corner.stride(), corner.row(y));
        }
        expectSecondReaderSees(corner, *encodePngToBytes(corner), label + " corner");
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
