#include "bench_frames.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "imaging/png_codec.h"
#include "test_content.h"

namespace qv::bench {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

template <typename Colour>
imaging::RgbaImage synthetic(Colour colour) {
    imaging::RgbaImage image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* pixel = image.row(y) + 4 * x;
            colour(x, y, pixel);
            pixel[3] = 0xFF;
        }
    }
    return image;
}

// A wallpaper-like diagonal blend between two colours.
imaging::RgbaImage gradient() {
    return synthetic([](int x, int y, std::uint8_t* pixel) {
        pixel[0] = static_cast<std::uint8_t>(40 + 180 * x / kWidth);
        pixel[1] = static_cast<std::uint8_t>(90 + 120 * y / kHeight);
        pixel[2] = static_cast<std::uint8_t>(200 - 150 * (x + y) / (kWidth + kHeight));
    });
}

// Uniform random bytes: nothing to compress.
imaging::RgbaImage noise() {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    return synthetic([&state](int, int, std::uint8_t* pixel) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        pixel[0] = static_cast<std::uint8_t>(state);
        pixel[1] = static_cast<std::uint8_t>(state >> 8);
        pixel[2] = static_cast<std::uint8_t>(state >> 16);
    });
}

imaging::RgbaImage flat() {
    return synthetic([](int, int, std::uint8_t* pixel) {
        pixel[0] = 0x2B;
        pixel[1] = 0x57;
        pixel[2] = 0x9A;
    });
}

std::filesystem::path framesFolder() {
    const char* configured = std::getenv("QV_BENCH_FRAMES");
    return configured != nullptr ? configured : QV_BENCH_FRAMES;
}

std::filesystem::path capturedFramesFolder() {
    const char* configured = std::getenv("QV_CAPTURED_FRAMES");
    return configured != nullptr ? configured : QV_CAPTURED_FRAMES;
}

std::vector<std::filesystem::path> pngFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr,
                     "no *.png frames in %s (recorded screens: cmake --build <build> --target capture-frames)\n",
                     folder.c_str());
        std::exit(1);
    }
    return files;
}

std::vector<BenchFrame> loadFrames() {
    auto files = pngFiles(framesFolder());
    for (auto& file : pngFiles(capturedFramesFolder())) files.push_back(std::move(file));
    std::vector<BenchFrame> frames;
    for (const auto& file : files) {
        auto decoded = imaging::decodePngFile(file);
        if (!decoded) {
            std::fprintf(stderr, "%s\n", decoded.error().message().c_str());
            std::exit(1);
        }
        frames.push_back({file.stem().string(), std::move(*decoded)});
    }
    frames.push_back({"synthetic-gradient", gradient()});
    frames.push_back({"synthetic-noise", noise()});
    frames.push_back({"synthetic-flat", flat()});
    // Flat screens with a few distinct rows: the tests' own content, where a sample of the rows once misjudged them.
    frames.push_back({"synthetic-taskbar", test::content("taskbar", kWidth, kHeight)});
    frames.push_back({"synthetic-text-bands", test::content("text bands", kWidth, kHeight)});
    return frames;
}

}  // namespace

const std::vector<BenchFrame>& benchFrames() {
    static const std::vector<BenchFrame> frames = loadFrames();
    return frames;
}

}  // namespace qv::bench
