#include "platform/linux/x11_pixels.h"

#include <bit>
#include <cstring>

namespace qv::platform {
namespace {

struct Channel {
    std::uint32_t mask;
    int shift;
    std::uint32_t maximum;

    explicit Channel(std::uint32_t mask)
        : mask(mask), shift(mask ? std::countr_zero(mask) : 0), maximum(mask ? mask >> shift : 1) {}
    std::uint8_t value(std::uint32_t pixel) const {
        return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
    }
};

std::uint32_t readPixel(const std::uint8_t* bytes, int byteCount, bool mostSignificantFirst) {
    std::uint32_t pixel = 0;
    for (int i = 0; i < byteCount; ++i) {
        const int index = mostSignificantFirst ? i : byteCount - 1 - i;
        pixel = (pixel << 8) | bytes[index];
    }
    return pixel;
}

bool isCommonLayout(const PixelLayout& layout) {
    return std::endian::native == std::endian::little && layout.bitsPerPixel == 32 &&
           !layout.mostSignificantByteFirst && layout.redMask == 0xFF0000 && layout.greenMask == 0x00FF00 &&
           layout.blueMask == 0x0000FF;
}

}  // namespace

imaging::RgbaImage PixelLayout::toRgba(const std::uint8_t* data, std::size_t stride, int width, int height) const {
    imaging::RgbaImage image(width, height);
    if (isCommonLayout(*this)) {
        // B, G, R, X in memory: swap red and blue 32 bits at a time and make the X byte opaque alpha.
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* source = data + stride * y;
            std::uint8_t* target = image.row(y);
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, source + 4 * x, 4);
                const std::uint32_t rgba =
                    0xFF000000u | ((pixel >> 16) & 0xFFu) | (pixel & 0xFF00u) | ((pixel & 0xFFu) << 16);
                std::memcpy(target + 4 * x, &rgba, 4);
            }
        }
        return image;
    }
    const Channel red(redMask), green(greenMask), blue(blueMask);
    const int bytesPerPixel = bitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = data + stride * y;
        std::uint8_t* target = image.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = readPixel(source + bytesPerPixel * x, bytesPerPixel, mostSignificantByteFirst);
            target[4 * x] = red.value(pixel);
            target[4 * x + 1] = green.value(pixel);
            target[4 * x + 2] = blue.value(pixel);
            target[4 * x + 3] = 0xFF;
        }
    }
    return image;
}

}  // namespace qv::platform
