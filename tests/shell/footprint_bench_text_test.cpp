#include "footprint_bench_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qv::bench {
namespace {

constexpr std::size_t kWidth = 400;
constexpr std::size_t kHeight = 120;
constexpr std::uint32_t kRoot = 0x000000;
constexpr std::uint32_t kWindow = 0x1B2636;  // the window's background before its page paints

std::uint32_t rgb(double r, double g, double b) {
    const auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

std::uint32_t mix(std::uint32_t from, std::uint32_t to, double share) {
    const auto part = [&](int shift) {
        return ((from >> shift) & 0xFF) * (1 - share) + ((to >> shift) & 0xFF) * share;
    };
    return rgb(part(16), part(8), part(0));
}

ScreenPixels filled(std::uint32_t colour) { return ScreenPixels(kWidth * kHeight, colour); }

// The page's background: a radial gradient from indigo to slate, hundreds of shades and no edge.
ScreenPixels gradient() {
    ScreenPixels pixels(kWidth * kHeight);
    for (std::size_t y = 0; y < kHeight; ++y) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            const double distance = std::hypot(static_cast<double>(x) - 80, static_cast<double>(y)) / kWidth;
            pixels[y * kWidth + x] = mix(0x1E1B4B, 0x0F172A, std::min(1.0, distance / 0.55));
        }
    }
    return pixels;
}

// A line of twenty glyphs in `ink`, each two anti-aliased stems twelve rows high, drawn at `opacity` over `pixels`.
ScreenPixels withText(ScreenPixels pixels, double opacity, std::uint32_t ink = 0xF8FAFC) {
    const std::vector<double> stem{0.3, 1, 1, 0.3};
    for (std::size_t y = 40; y < 52; ++y) {
        for (std::size_t glyph = 0; glyph < 20; ++glyph) {
            for (const std::size_t offset : {0, 6}) {
                for (std::size_t i = 0; i < stem.size(); ++i) {
                    auto& pixel = pixels[y * kWidth + 20 + glyph * 14 + offset + i];
                    pixel = mix(pixel, ink, stem[i] * opacity);
                }
            }
        }
    }
    return pixels;
}

TEST(ShowsText, CountsSharpEdgesOfNewPixelsNotShades) {
    struct Case {
        std::string name;
        ScreenPixels before, now;
        bool text;
    };
    ScreenPixels wrapped = filled(kRoot);
    for (std::size_t y = 0; y + 1 < kHeight; ++y) {
        // The last pixel of a row and the first of the next sit side by side in memory, not on the screen.
        wrapped[y * kWidth + kWidth - 1] = 0xFFFFFF;
        wrapped[(y + 1) * kWidth] = 0x000001;
    }
    for (const auto& c : std::vector<Case>{
             {"the window's plain background", filled(kRoot), filled(kWindow), false},
             {"the page's gradient before its screen", filled(kWindow), gradient(), false},
             {"text on the gradient", filled(kWindow), withText(gradient(), 1), true},
             {"text on a white page", filled(kRoot), withText(filled(0xFFFFFF), 1, 0x000000), true},
             {"text a third faded in", filled(kWindow), withText(gradient(), 0.35), true},
             {"text just starting to fade in", filled(kWindow), withText(gradient(), 0.1), false},
             {"text that was there before", withText(gradient(), 1), withText(gradient(), 1), false},
             {"contrast only across row ends", filled(kRoot), wrapped, false},
         }) {
        EXPECT_EQ(showsText(c.before, c.now, kWidth), c.text) << c.name;
    }
}

}  // namespace
}  // namespace qv::bench
