#include "imaging/nearest_scale.h"

#include <cstring>

namespace qv::imaging {
namespace {

// The source index whose span holds the centre of target index i.
std::uint32_t centreSample(std::uint32_t i, std::uint32_t sourceSize, std::uint32_t targetSize) {
    return static_cast<std::uint32_t>((2 * std::uint64_t{i} + 1) * sourceSize / (2 * std::uint64_t{targetSize}));
}

}  // namespace

RgbaImage scaleNearest(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
    RgbaImage target(width, height);
    if (width == 0 || height == 0 || source.width == 0 || source.height == 0) return target;
    std::vector<std::uint32_t> sourceOffsets(width);
    for (std::uint32_t x = 0; x < width; ++x) sourceOffsets[x] = centreSample(x, source.width, width) * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = source.row(centreSample(y, source.height, height));
        std::uint8_t* to = target.row(y);
        for (std::uint32_t x = 0; x < width; ++x) std::memcpy(to + x * 4, from + sourceOffsets[x], 4);
    }
    return target;
}

}  // namespace qv::imaging
