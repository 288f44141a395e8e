#include "sync/resize_image.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <png.h>

#include "support/frame_files.h"
#include "support/png_files.h"
#include "support/temp_home.h"

namespace qv::sync {
namespace {

using test::readPng;
using test::writeInterlacedPng;
using test::writePng;

TEST(ResizedFileName, PutsTheSuffixBeforeTheExtensionOfTheFileNameOnly) {
    struct Case {
        std::string path, resized;
    };
    for (const auto& c : std::vector<Case>{
             {"/home/a/shot_1_display_0.png", "/home/a/shot_1_display_0_resized.png"},
             {"/home/a/.qv-desktop/screenshots/shot", "/home/a/.qv-desktop/screenshots/shot_resized"},
             {"C:\\Users\\a.b\\shot", "C:\\Users\\a.b\\shot_resized"},
             {"C:\\Users\\a\\shot.tar.png", "C:\\Users\\a\\shot.tar_resized.png"},
             {"relative.png", "relative_resized.png"},
             {"/tmp/trailing.", "/tmp/trailing_resized."},
         }) {
        EXPECT_EQ(resizedFileName(c.path), c.resized) << c.path;
    }
}

// Each pixel's colour names its coordinates, so a sampled pixel shows where it came from.
std::uint32_t coordinates(std::uint32_t x, std::uint32_t y) { return (x & 0xFFF) << 20 | (y & 0xFFF) << 8 | 0xFF; }

class ResizeImageTest : public ::testing::Test {
protected:
    std::filesystem::path sourceFile(std::uint32_t width, std::uint32_t height, const std::string& name = "shot.png") {
        const auto file = home_.path() / name;
        writePng(file, width, height, PNG_FORMAT_RGBA, coordinates);
        return file;
    }
    Result<std::string> resize(const std::filesystem::path& file) {
        testing::internal::CaptureStdout();
        auto resized = ResizeImage(file.string());
        output_ = testing::internal::GetCapturedStdout();
        return resized;
    }

    test::TempHome home_;
    std::string output_;
};

TEST_F(ResizeImageTest, ShrinksToSixtyPercentCutTowardZeroWithNearestNeighbourSamples) {
    struct Case {
        std::uint32_t width, height, newWidth, newHeight;
    };
    for (const auto& c :
         std::vector<Case>{{1366, 768, 819, 460}, {2560, 1440, 1536, 864}, {5, 3, 3, 1}, {2, 2, 1, 1}}) {
        const auto source = sourceFile(c.width, c.height);
        auto resized = resize(source);
        ASSERT_TRUE(resized) << resized.error().message();
        EXPECT_EQ(*resized, (home_.path() / "shot_resized.png").string());

        const auto image = readPng(*resized);
        ASSERT_EQ(image.width, c.newWidth) << c.width;
        ASSERT_EQ(image.height, c.newHeight) << c.width;
        EXPECT_EQ(image.format, PNG_FORMAT_RGB) << "opaque screenshots are written without alpha";
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                // The source pixel whose span holds the target pixel's centre.
                const auto sx = static_cast<std::uint32_t>((2 * x + 1) * std::uint64_t{c.width} / (2 * c.newWidth));
                const auto sy = static_cast<std::uint32_t>((2 * y + 1) * std::uint64_t{c.height} / (2 * c.newHeight));
                ASSERT_EQ(test::pixelAt(image, x, y), coordinates(sx, sy)) << c.width << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(test::readFile(source).empty(), false) << "the source stays";
    }
}

// Real screens (text, a noisy wallpaper, a photo) through the whole path: every pixel of the shrunk copy is the
// source pixel the rule names, whatever the encoder did to make the file small.
TEST_F(ResizeImageTest, BenchmarkFramesShrinkToExactlyTheSampledPixels) {
    const auto frames = test::frameFiles(QV_BENCH_FRAMES);
    if (frames.empty()) GTEST_SKIP() << "no frames in " << QV_BENCH_FRAMES;
    for (const auto& frame : frames) {
        const auto source = home_.path() / frame.filename();
        std::filesystem::copy_file(frame, source);
        auto resized = resize(source);
        ASSERT_TRUE(resized) << source << ": " << resized.error().message();
        const auto original = readPng(source);
        const auto image = readPng(*resized);
        ASSERT_EQ(image.width, static_cast<std::uint32_t>(original.width * 0.6)) << source;
        ASSERT_EQ(image.height, static_cast<std::uint32_t>(original.height * 0.6)) << source;
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < image.height; ++y) {
            const auto sy =
                static_cast<std::uint32_t>((2 * y + 1) * std::uint64_t{original.height} / (2 * image.height));
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const auto sx =
                    static_cast<std::uint32_t>((2 * x + 1) * std::uint64_t{original.width} / (2 * image.width));
                wrong += test::pixelAt(image, x, y) != test::pixelAt(original, sx, sy);
            }
        }
        EXPECT_EQ(wrong, 0u) << source;
    }
}

TEST_F(ResizeImageTest, ReadsEveryKindOfPng) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> write;
        std::function<std::uint32_t(std::uint32_t)> expected;  // the colour as the stored format keeps it
    };
    const auto stored = [](std::uint32_t format) {
        return [format](const std::filesystem::path& file) { writePng(file, 20, 10, format, coordinates); };
    };
    for (const auto& c : std::vector<Case>{
             {"gray", stored(PNG_FORMAT_GRAY), [](std::uint32_t rgba) { return (rgba >> 24) * 0x01010100u | 0xFF; }},
             {"gray with alpha", stored(PNG_FORMAT_GA),
              [](std::uint32_t rgba) { return (rgba >> 24) * 0x01010100u | (rgba & 0xFF); }},
             {"rgb", stored(PNG_FORMAT_RGB), [](std::uint32_t rgba) { return rgba; }},
             {"16-bit rgb", stored(PNG_FORMAT_LINEAR_RGB), [](std::uint32_t rgba) { return rgba; }},
             {"interlaced", [](const auto& file) { writeInterlacedPng(file, 20, 10, coordinates); },
              [](std::uint32_t rgba) { return rgba; }},
         }) {
        const auto source = home_.path() / (std::string(c.name) + ".png");
        c.write(source);
        auto resized = resize(source);
        ASSERT_TRUE(resized) << c.name << ": " << resized.error().message();
        const auto image = readPng(*resized);
        ASSERT_EQ(image.width, 12u) << c.name;
        ASSERT_EQ(image.height, 6u) << c.name;
        for (std::uint32_t y = 0; y < 6; ++y) {
            for (std::uint32_t x = 0; x < 12; ++x) {
                const std::uint32_t sx = (2 * x + 1) * 20 / 24, sy = (2 * y + 1) * 10 / 12;
                ASSERT_EQ(test::pixelAt(image, x, y), c.expected(coordinates(sx, sy)))
                    << c.name << " " << x << "," << y;
            }
        }
    }
}

TEST_F(ResizeImageTest, PrintsSizesAndSaving) {
    // A flat image compresses to almost nothing; the line reports MiB with one decimal.
    const auto source = home_.path() / "flat.png";
    writePng(source, 100, 50, PNG_FORMAT_RGB, [](std::uint32_t, std::uint32_t) { return 0x204060FFu; });
    auto resized = resize(source);
    ASSERT_TRUE(resized);
    const double sourceBytes = static_cast<double>(std::filesystem::file_size(source));
    const double targetBytes = static_cast<double>(std::filesystem::file_size(*resized));
    EXPECT_EQ(output_,
              fmt::format("📐 [RESIZE] Image resized: 100x50 → 60x30, Size: 0.0 MB → 0.0 MB ({:.1f}% reduction)\n",
                          100 * (1 - targetBytes / sourceBytes)));
}

TEST_F(ResizeImageTest, FailsWithTheStepThatFailedAndLeavesNoResizedFile) {
    const auto missing = home_.path() / "missing.png";
    const auto notPng = home_.path() / "text.png";
    test::writeFile(notPng, "plain text");
    const auto thin = sourceFile(1, 40, "thin.png");
    const auto blocked = sourceFile(10, 10, "blocked.png");
    std::filesystem::create_directory(home_.path() / "blocked_resized.png");

    struct Case {
        std::filesystem::path source;
        std::string error;
        bool resizedFileLeft;
    };
    for (const auto& c : std::vector<Case>{
             {missing, "failed to open image: open " + missing.string() + ": No such file or directory", false},
             {notPng, "failed to decode image: png decode: Not a PNG file", false},
             {thin, "failed to encode resized image: png encode: image has no pixels or a wrong size", false},
             {blocked,
              "failed to create resized image: open " + (home_.path() / "blocked_resized.png").string() +
                  ": Is a directory",
              true},
         }) {
        auto resized = resize(c.source);
        ASSERT_FALSE(resized) << c.source;
        EXPECT_EQ(resized.error().message(), c.error);
        EXPECT_EQ(std::filesystem::exists(resizedFileName(c.source.string())), c.resizedFileLeft) << c.source;
        EXPECT_EQ(output_, "") << c.source;
    }
}

}  // namespace
}  // namespace qv::sync
