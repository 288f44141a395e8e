// The PNG writer: rows filtered adaptively, the whole stream deflated at once, and the chunks written by hand.
// Opaque images become 8-bit RGB, others 8-bit RGBA.
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/png_codec.h"
#include "imaging/png_format.h"
#include "imaging/row_filter.h"

namespace qv::imaging {
namespace {

// libdeflate's level 5: on text, interface and photo content smaller than zlib's default level and three to four
// times faster.
constexpr int kDeflateLevel = 5;
// Output this many times smaller than its input marks highly redundant content (flat areas, smooth gradients), where
// a deeper search or plain run lengths find shorter streams than level 5 at little cost. The kind is judged on a
// sample of the rows.
constexpr std::size_t kRedundantRatio = 32;
// Levels 5 and 6 leave smooth gradients twice as large. Level 7 finds what they miss on many gradients; level 8
// takes a fifth more time but wins where 7 still loses to zlib's default level: other gradients and large text
// screens, where 8 does clearly better on the sample too.
constexpr int kDeepDeflateLevel = 7;
constexpr int kDeeperDeflateLevel = 8;
constexpr std::size_t kClearGainPercent = 5;
constexpr std::size_t kSampleStep = 16;
// Chunk length of the image data, as common encoders split it.
constexpr std::size_t kIdatChunkBytes = std::size_t{1} << 18;

using ByteSink = std::function<bool(const std::uint8_t* data, std::size_t length)>;

// A buffer that grows as needed, for the work of one image.
class Scratch {
public:
    // Room for size bytes, left uninitialised until written: zero-filling would cost more than filtering the rows.
    std::uint8_t* reserve(std::size_t size) {
        if (size > capacity_) {
            data_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            capacity_ = size;
        }
        return data_.get();
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
};

struct EncodeScratch {
    Scratch rows;        // every filtered row
    Scratch sample;      // the rows that judge the content
    Scratch probe;       // the sample compressed, one trial after the other
    Scratch compressed;  // the image data stream
};

// Bytes in a Scratch.
struct Bytes {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

bool writeChunk(const ByteSink& sink, const char (&type)[5], const std::uint8_t* data, std::size_t length) {
    std::uint8_t header[png::kChunkLengthBytes + png::kChunkTypeBytes];
    png::putBigEndian(header, static_cast<std::uint32_t>(length));
    std::memcpy(header + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, header + 4, 4);
    // A null buffer would make libdeflate return its initial value instead of continuing the sum.
    if (length > 0) crc = libdeflate_crc32(crc, data, length);
    std::uint8_t trailer[png::kChunkCrcBytes];
    png::putBigEndian(trailer, crc);
    return sink(header, sizeof header) && (length == 0 || sink(data, length)) && sink(trailer, sizeof trailer);
}

bool isOpaque(const RgbaImage& image) {
    const std::uint8_t* pixel = image.pixels.data();
    const std::uint8_t* end = pixel + image.pixels.size();
    std::uint8_t alpha = 0xFF;
    for (pixel += 3; pixel < end; pixel += 4) alpha &= *pixel;
    return alpha == 0xFF;
}

void dropAlpha(const std::uint8_t* rgba, std::size_t pixels, std::uint8_t* rgb) {
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = rgba[4 * i];
        rgb[3 * i + 1] = rgba[4 * i + 1];
        rgb[3 * i + 2] = rgba[4 * i + 2];
    }
}

// Every row as the deflate stream's input: its filter type byte, then its filtered bytes.
struct FilteredRows {
    Bytes bytes;
    std::size_t rowBytes = 0;      // with the type byte
    std::size_t repeatedRows = 0;  // rows equal to the one above
};

FilteredRows filteredRows(const RgbaImage& image, int channels, Scratch& into) {
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t rowBytes = width * channels;
    const std::size_t filteredRowBytes = rowBytes + 1;
    FilteredRows out{{into.reserve(filteredRowBytes * image.height), filteredRowBytes * image.height},
                     filteredRowBytes};
    AdaptiveRowFilter filter(rowBytes, channels);
    // RGB rows are packed from the RGBA pixels into two buffers that take turns: the current row and the one above.
    std::vector<std::uint8_t> packed(channels == 3 ? 2 * rowBytes : 0);
    std::uint8_t* packTarget = packed.data();
    const std::uint8_t* previous = nullptr;
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* filtered = out.bytes.data + filteredRowBytes * y;
        const std::uint8_t* row = image.row(y);
        // A repeated row needs neither packing nor filtering; the row above stays what the next row is compared with.
        if (y > 0 && std::memcmp(row, image.row(y - 1), image.stride()) == 0) {
            filter.repeatRowAbove(filtered);
            ++out.repeatedRows;
            continue;
        }
        if (channels == 3) {
            dropAlpha(row, width, packTarget);
            row = packTarget;
            packTarget = packTarget == packed.data() ? packed.data() + rowBytes : packed.data();
        }
        filter.filter(row, previous, filtered);
        previous = row;
    }
    return out;
}

Result<Bytes> deflateWithLibdeflate(const Bytes& input, int level, Scratch& into) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return Error("png encode: out of memory");
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), input.size);
    Bytes out{into.reserve(bound), 0};
    out.size = libdeflate_zlib_compress(compressor.get(), input.data, input.size, out.data, bound);
    if (out.size == 0) return Error("png encode: compression failed");
    return out;
}

// zlib at its default level, with the strategy Z_RLE restricted to repeats of the previous byte: on long runs of one
// value shorter than any general search. zlib writes the raw stream and the zlib wrapper is added here, since
// libdeflate's checksum is many times faster.
Result<Bytes> deflateWithZlib(const Bytes& input, int strategy, Scratch& into) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
        return Error("png encode: out of memory");
    }
    constexpr std::size_t kHeaderBytes = 2, kChecksumBytes = 4;
    const std::size_t bound = deflateBound(&stream, input.size);
    Bytes out{into.reserve(kHeaderBytes + bound + kChecksumBytes), 0};
    stream.next_in = input.data;
    stream.avail_in = static_cast<uInt>(input.size);
    stream.next_out = out.data + kHeaderBytes;
    stream.avail_out = static_cast<uInt>(bound);
    const int status = ::deflate(&stream, Z_FINISH);
    const std::size_t deflated = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return Error("png encode: compression failed");
    // Deflate with a 32 KiB window, default level; the header's check bits make it a multiple of 31.
    out.data[0] = 0x78;
    out.data[1] = 0x9C;
    png::putBigEndian(out.data + kHeaderBytes + deflated, libdeflate_adler32(1, input.data, input.size));
    out.size = kHeaderBytes + deflated + kChecksumBytes;
    return out;
}

// Every kSampleStep-th filtered row: compressing these tells the kind of content for a small part of the cost.
Bytes sampleRows(const Bytes& rows, std::size_t filteredRowBytes, Scratch& into) {
    const std::size_t count = rows.size / filteredRowBytes;
    const std::size_t size = ((count + kSampleStep - 1) / kSampleStep) * filteredRowBytes;
    const Bytes sample{into.reserve(size), size};
    for (std::size_t row = 0, at = 0; row < count; row += kSampleStep, at += filteredRowBytes) {
        std::memcpy(sample.data + at, rows.data + row * filteredRowBytes, filteredRowBytes);
    }
    return sample;
}

// The libdeflate level for highly redundant content whose rows mostly differ, and the sample's size at that level.
struct DeepChoice {
    int level = kDeepDeflateLevel;
    std::size_t sampleSize = 0;
};

Result<DeepChoice> chooseDeepLevel(const Bytes& sample, Scratch& probe) {
    auto deep = deflateWithLibdeflate(sample, kDeepDeflateLevel, probe);
    if (!deep) return deep.error();
    const std::size_t deepSize = deep->size;
    auto deeper = deflateWithLibdeflate(sample, kDeeperDeflateLevel, probe);
    if (!deeper) return deeper.error();
    if (deeper->size * 100 < deepSize * (100 - kClearGainPercent)) return DeepChoice{kDeeperDeflateLevel, deeper->size};
    return DeepChoice{kDeepDeflateLevel, deepSize};
}

Result<Bytes> deflate(const FilteredRows& rows, EncodeScratch& scratch) {
    const Bytes sample = sampleRows(rows.bytes, rows.rowBytes, scratch.sample);
    auto probe = deflateWithLibdeflate(sample, kDeflateLevel, scratch.probe);
    if (!probe) return probe;
    if (probe->size * kRedundantRatio > sample.size) {
        return deflateWithLibdeflate(rows.bytes, kDeflateLevel, scratch.compressed);
    }
    // Highly redundant content: the run lengths where they do better on the sample.
    auto runs = deflateWithZlib(sample, Z_RLE, scratch.probe);
    if (!runs) return runs;
    const std::size_t runsSize = runs->size;
    // Where most rows repeat the one above, the few others decide the size, and there zlib's default level (what
    // libpng uses) beat every libdeflate level up to 9 on some screens (flat, with a few bands of text) while the
    // sample showed no difference.
    if (rows.repeatedRows * 2 > rows.bytes.size / rows.rowBytes) {
        auto yardstick = deflateWithZlib(sample, Z_DEFAULT_STRATEGY, scratch.probe);
        if (!yardstick) return yardstick;
        return deflateWithZlib(rows.bytes, runsSize < yardstick->size ? Z_RLE : Z_DEFAULT_STRATEGY, scratch.compressed);
    }
    auto deep = chooseDeepLevel(sample, scratch.probe);
    if (!deep) return deep.error();
    return runsSize < deep->sampleSize ? deflateWithZlib(rows.bytes, Z_RLE, scratch.compressed)
                                       : deflateWithLibdeflate(rows.bytes, deep->level, scratch.compressed);
}

Status encode(const RgbaImage& image, const ByteSink& sink) {
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != image.stride() * image.height) {
        return Error("png encode: image has no pixels or a wrong size");
    }
    const bool opaque = isOpaque(image);
    const int channels = opaque ? 3 : 4;
    EncodeScratch scratch;
    auto compressed = deflate(filteredRows(image, channels, scratch.rows), scratch);
    if (!compressed) return compressed.error();

    std::uint8_t header[png::kHeaderDataBytes] = {};
    png::putBigEndian(header, static_cast<std::uint32_t>(image.width));
    png::putBigEndian(header + 4, static_cast<std::uint32_t>(image.height));
    header[8] = 8;  // bits per channel
    header[9] = opaque ? png::kColourTypeRgb : png::kColourTypeRgba;
    // Compression, filter method and interlacing stay 0: deflate, adaptive filters, no interlacing.
    bool written =
        sink(png::kSignature.data(), png::kSignature.size()) && writeChunk(sink, "IHDR", header, sizeof header);
    for (std::size_t offset = 0; written && offset < compressed->size; offset += kIdatChunkBytes) {
        written =
            writeChunk(sink, "IDAT", compressed->data + offset, std::min(kIdatChunkBytes, compressed->size - offset));
    }
    written = written && writeChunk(sink, "IEND", nullptr, 0);
    if (!written) return Error("png encode: write failed");
    return {};
}

}  // namespace

Status encodePng(const RgbaImage& image, std::FILE* out) {
    return encode(image, [out](const std::uint8_t* data, std::size_t length) {
        return std::fwrite(data, 1, length, out) == length;
    });
}

Result<std::string> encodePngToBytes(const RgbaImage& image) {
    std::string bytes;
    const Status status = encode(image, [&bytes](const std::uint8_t* data, std::size_t length) {
        bytes.append(reinterpret_cast<const char*>(data), length);
        return true;
    });
    if (!status) return status.error();
    return bytes;
}

}  // namespace qv::imaging
