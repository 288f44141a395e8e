// PNG files as the shrink step reads them (screenshots on disk, which anything may have changed): neither reader may
// crash, a file the direct reader declines delivers nothing, and whatever it accepts libpng reads to the same pixels.
// Each input is also read with every chunk's CRC made right, so that mutations reach the image data behind the CRCs.
#include "imaging/png_rows.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "imaging/png_codec.h"
#include "imaging/png_direct_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t bigEndian(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

Bytes withRightCrcs(Bytes png) {
    for (std::size_t at = 8; png.size() >= 12 && at <= png.size() - 12;) {
        const std::uint32_t length = bigEndian(&png[at]);
        if (length > png.size() - 12 - at) break;
        const auto crc = crc32(0, &png[at + 4], static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + std::size_t{length};
    }
    return png;
}

// libpng's simplified reader, the reference here, turns other colour spaces into sRGB; the row readers do not.
bool namesColourSpace(const Bytes& png) {
    constexpr std::string_view kColourChunks[] = {"gAMA", "cHRM", "sRGB", "iCCP", "sBIT"};
    const std::string_view text(reinterpret_cast<const char*>(png.data()), png.size());
    return std::any_of(std::begin(kColourChunks), std::end(kColourChunks),
                       [&](std::string_view type) { return text.find(type) != std::string_view::npos; });
}

void check(const Bytes& png) {
    int width = 0, height = 0, channels = 0, rows = 0;
    Bytes pixels;
    const bool read = qv::imaging::readPngRowsDirectly(
        png, {.onSize =
                  [&](int w, int h, int c) {
                      qv::fuzz::require(width == 0, "the size comes once");
                      width = w, height = h, channels = c;
                  },
              .onRow =
                  [&](int y, const std::uint8_t* row) {
                      qv::fuzz::require(y == rows++ && y < height, "rows come top to bottom, within the height");
                      pixels.insert(pixels.end(), row, row + std::size_t(width) * channels);
                  }});
    if (!read) {
        qv::fuzz::require(width == 0 && rows == 0, "a declined file delivers nothing");
        (void)qv::imaging::readPngRows(png, {.onSize = [](int, int, int) {}, .onRow = [](int, const std::uint8_t*) {}});
        return;
    }
    qv::fuzz::require(rows == height && (channels == 3 || channels == 4), "every row of RGB or RGBA is delivered");
    if (namesColourSpace(png)) return;
    const auto decoded = qv::imaging::decodePng(png);
    qv::fuzz::require(decoded.ok(), "libpng reads what the direct reader reads");
    Bytes expected;
    for (std::size_t at = 0; at < decoded->pixels.size(); at += 4) {
        expected.insert(expected.end(), decoded->pixels.begin() + at, decoded->pixels.begin() + at + channels);
    }
    qv::fuzz::require(expected == pixels, "the direct reader's pixels are libpng's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes png(data, data + size);
    check(png);
    check(withRightCrcs(png));
    return 0;
}
