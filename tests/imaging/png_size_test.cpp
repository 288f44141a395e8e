// The encoder's files against libpng's defaults (adaptive filters, level 6) on the same pixels: screens of every kind,
// recorded from real programs and made here, and the shrunk copies the upload sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "imaging/nearest_scale.h"
#include "imaging/png_codec.h"
#include "libpng_defaults.h"
#include "support/frame_files.h"
#include "test_content.h"

namespace qv::imaging {
namespace {

using Screen = std::pair<std::string, RgbaImage>;

// The 60 % copy the shrink before upload makes, of the same size.
RgbaImage shrunkCopy(const RgbaImage& screen) {
    NearestScaler scaler(screen.width, screen.height, 4, static_cast<int>(screen.width * 0.6),
                         static_cast<int>(screen.height * 0.6));
    for (int y = 0; y < screen.height; ++y) scaler.addSourceRow(y, screen.row(y));
    return std::move(scaler.target());
}

void addWithShrunkCopy(std::vector<Screen>& screens, std::string label, RgbaImage screen) {
    RgbaImage shrunk = shrunkCopy(screen);
    screens.emplace_back(label + " shrunk", std::move(shrunk));
    screens.emplace_back(std::move(label), std::move(screen));
}

void addFrames(std::vector<Screen>& screens, const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        auto frame = decodePngFile(file);
        ASSERT_TRUE(frame.ok()) << file << ": " << frame.error().message();
        addWithShrunkCopy(screens, file.filename().string(), std::move(*frame));
    }
}

// Noise whose sampled rows do not compress at all, with a strip of a real screen between those rows: where the
// samples show nothing to compress, the encoder's choice may rest on how stored blocks are framed, and the strip must
// not tip the whole image over libpng's size.
RgbaImage noiseAroundStrip(const RgbaImage& screen, int firstRow, int rows) {
    RgbaImage noise = test::content("noise", screen.width, screen.height);
    for (int y = firstRow; y < firstRow + rows; ++y) std::copy_n(screen.row(y), screen.stride(), noise.row(y));
    return noise;
}

// A photograph as the desktop's background once came out 1.14 times libpng's size: the choices made on a sample of
// the rows had been tuned on other screens. Flat screens with a few distinct rows once came out larger too.
TEST(PngCodec, NeverLargerThanLibpngDefaults) {
    std::vector<Screen> screens;
    for (const char* kind : {"text", "text bands", "taskbar", "gradient", "noise", "flat"}) {
        addWithShrunkCopy(screens, kind, test::content(kind, 1920, 1080));
    }
    addFrames(screens, test::frameFiles(QV_BENCH_FRAMES));
    const auto recorded = test::frameFiles(QV_CAPTURED_FRAMES);
    // Made by the captured_frames fixture: none would leave the real screens untested.
    ASSERT_FALSE(recorded.empty()) << "no recorded screens in " << QV_CAPTURED_FRAMES;
    addFrames(screens, recorded);
    for (const std::string scene : {"desktop-photo-1080.png", "terminal-1080.png"}) {
        const auto recordedScreen =
            std::find_if(screens.begin(), screens.end(), [&](const Screen& screen) { return screen.first == scene; });
        ASSERT_NE(recordedScreen, screens.end()) << "no recorded " << scene;
        RgbaImage noise = noiseAroundStrip(recordedScreen->second, 40, 20);
        screens.emplace_back("noise around a strip of " + scene, std::move(noise));
    }
    for (const auto& [label, image] : screens) {
        auto png = encodePngToBytes(image);
        ASSERT_TRUE(png.ok()) << label << ": " << png.error().message();
        EXPECT_LE(png->size(), bench::encodeWithLibpngDefaults(image).size()) << label;
        // Real screens take every way of compressing the encoder has; each must also read back as it was.
        const auto decoded = decodePng({reinterpret_cast<const std::uint8_t*>(png->data()), png->size()});
        ASSERT_TRUE(decoded.ok()) << label << ": " << decoded.error().message();
        EXPECT_TRUE(decoded->pixels == image.pixels) << label;
    }
}

}  // namespace
}  // namespace qv::imaging
