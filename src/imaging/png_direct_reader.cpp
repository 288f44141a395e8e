#include "imaging/png_direct_reader.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/png_format.h"
#include "imaging/row_filter.h"

namespace qv::imaging {
namespace {

// Holding the whole inflated image is fine for displays (an 8K display has 33 million pixels); larger images are
// left to the row-at-a-time reader.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 25;
// libpng's default limit on either side, so that both readers accept the same files.
constexpr std::uint32_t kMaxSide = 1'000'000;

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
};

struct ImageData {
    Header header;
    std::vector<std::span<const std::uint8_t>> pieces;  // the IDAT chunks' data, in order
};

bool isChunkType(const std::uint8_t* type, const char (&name)[5]) { return std::memcmp(type, name, 4) == 0; }

bool isLetter(std::uint8_t byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

// Bit 5 of the first letter marks an ancillary chunk, which a reader may skip.
bool isCritical(const std::uint8_t* type) { return (type[0] & 0x20) == 0; }

std::optional<Header> readHeader(std::span<const std::uint8_t> data) {
    if (data.size() != png::kHeaderDataBytes) return std::nullopt;
    Header header{png::readBigEndian(data.data()), png::readBigEndian(data.data() + 4), 0};
    const std::uint8_t depth = data[8], colourType = data[9], compression = data[10], filterMethod = data[11],
                       interlace = data[12];
    if (header.width == 0 || header.height == 0 || header.width > kMaxSide || header.height > kMaxSide) {
        return std::nullopt;
    }
    if (std::uint64_t{header.width} * header.height > kMaxPixels) return std::nullopt;
    if (depth != 8 || compression != 0 || filterMethod != 0 || interlace != 0) return std::nullopt;
    if (colourType == png::kColourTypeRgb) {
        header.channels = 3;
    } else if (colourType == png::kColourTypeRgba) {
        header.channels = 4;
    } else {
        return std::nullopt;
    }
    return header;
}

// Walks the chunks up to IEND, checking each CRC. Nothing comes back when the file is not a valid one of the layout.
std::optional<ImageData> scanChunks(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < png::kSignature.size() ||
        !std::equal(png::kSignature.begin(), png::kSignature.end(), bytes.begin())) {
        return std::nullopt;
    }
    constexpr std::size_t kFrameBytes = png::kChunkLengthBytes + png::kChunkTypeBytes + png::kChunkCrcBytes;
    ImageData image;
    bool dataEnded = false;  // image data must come in consecutive chunks
    for (std::size_t offset = png::kSignature.size();;) {
        if (bytes.size() - offset < kFrameBytes) return std::nullopt;
        const std::uint8_t* chunk = bytes.data() + offset;
        const std::uint32_t length = png::readBigEndian(chunk);
        if (length > bytes.size() - offset - kFrameBytes) return std::nullopt;
        const std::uint8_t* type = chunk + png::kChunkLengthBytes;
        const std::span<const std::uint8_t> data(type + png::kChunkTypeBytes, length);
        const std::uint32_t crc =
            libdeflate_crc32(libdeflate_crc32(0, type, png::kChunkTypeBytes), data.data(), length);
        if (crc != png::readBigEndian(data.data() + length)) return std::nullopt;
        if (!std::all_of(type, type + png::kChunkTypeBytes, isLetter)) return std::nullopt;
        const bool first = offset == png::kSignature.size();
        offset += kFrameBytes + length;

        if (first != isChunkType(type, "IHDR")) return std::nullopt;
        if (first) {
            auto header = readHeader(data);
            if (!header) return std::nullopt;
            image.header = *header;
        } else if (isChunkType(type, "IDAT")) {
            if (dataEnded) return std::nullopt;
            image.pieces.push_back(data);
        } else if (isChunkType(type, "IEND")) {
            return image.pieces.empty() ? std::nullopt : std::optional(std::move(image));
        } else {
            dataEnded = !image.pieces.empty();
            // Transparency of an RGB image becomes alpha, and a palette or an unknown critical chunk has rules of its
            // own: all the general reader's business. Screenshots carry none of them.
            if (isChunkType(type, "tRNS") || isCritical(type)) return std::nullopt;
        }
    }
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// The whole zlib stream inflated into exactly `size` bytes: each row's filter type, then its filtered bytes. Left
// uninitialised until inflated: zero-filling would cost as much as undoing the filters.
std::unique_ptr<std::uint8_t[]> inflate(const ImageData& image, std::size_t size) {
    std::vector<std::uint8_t> joined;
    std::span<const std::uint8_t> stream = image.pieces.front();
    if (image.pieces.size() > 1) {
        std::size_t total = 0;
        for (const auto& piece : image.pieces) total += piece.size();
        joined.reserve(total);
        for (const auto& piece : image.pieces) joined.insert(joined.end(), piece.begin(), piece.end());
        stream = joined;
    }
    if (!png::canInflateTo(stream.size(), size)) return nullptr;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return nullptr;
    auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::size_t consumed = 0;
    // The stream must fill the rows exactly and end where the image data ends.
    const auto result = libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(), rows.get(),
                                                      size, &consumed, nullptr);
    if (result != LIBDEFLATE_SUCCESS || consumed != stream.size()) return nullptr;
    return rows;
}

}  // namespace

bool readPngRowsDirectly(std::span<const std::uint8_t> bytes, const PngRowHandler& handler) {
    const auto image = scanChunks(bytes);
    if (!image) return false;
    const auto [width, height, channels] = image->header;
    const std::size_t rowBytes = std::size_t{width} * channels;
    const std::size_t filteredRowBytes = rowBytes + 1;
    const std::size_t size = filteredRowBytes * height;
    const auto rows = inflate(*image, size);
    if (!rows) return false;
    for (std::size_t at = 0; at < size; at += filteredRowBytes) {
        if (rows[at] > static_cast<std::uint8_t>(RowFilterType::Paeth)) return false;
    }

    handler.onSize(static_cast<int>(width), static_cast<int>(height), channels);
    const std::vector<std::uint8_t> zeroRow(rowBytes);
    const std::uint8_t* previous = zeroRow.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* filtered = rows.get() + filteredRowBytes * y;
        std::uint8_t* row = filtered + 1;
        unfilterRow(static_cast<RowFilterType>(filtered[0]), row, previous, rowBytes, channels);
        handler.onRow(static_cast<int>(y), row);
        previous = row;
    }
    return true;
}

}  // namespace qv::imaging
