#include "footprint_bench_text.h"

#include <algorithm>
#include <cstdlib>

namespace qv::bench {
namespace {

// A step of this much in one colour channel between neighbours is an edge: a glyph's stem against its background
// gives a hundred and more, a gradient's neighbours one or two. Text that fades in counts from about a fifth of its
// full contrast on.
constexpr int kEdgeContrast = 48;
// A single word of body text brings several hundred such edges; a caret, a border or a stray pixel far fewer.
constexpr std::size_t kTextEdges = 100;

int largestChannelStep(std::uint32_t a, std::uint32_t b) {
    int step = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        step = std::max(step, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return step;
}

}  // namespace

bool showsText(const ScreenPixels& before, const ScreenPixels& now, std::size_t width) {
    const std::size_t size = std::min(before.size(), now.size());
    std::size_t edges = 0;
    for (std::size_t i = 1; i < size; ++i) {
        if (i % width == 0 || now[i] == before[i] || now[i - 1] == before[i - 1]) continue;
        if (largestChannelStep(now[i], now[i - 1]) >= kEdgeContrast && ++edges >= kTextEdges) return true;
    }
    return false;
}

}  // namespace qv::bench
