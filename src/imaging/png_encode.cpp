// The PNG writer: rows filtered adaptively, the whole stream deflated at once, and the chunks written by hand.
// Opaque images become 8-bit RGB, others 8-bit RGBA.
#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/png_codec.h"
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
constexpr int kDeepDeflateLevel = 9;
constexpr std::size_t kSampleStep = 16;
// Chunk length of the image data, as common encoders split it.
constexpr std::size_t kIdatChunkBytes = std::size_t{1} << 18;
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

using ByteSink = std::function<bool(const std::uint8_t* data, std::size_t length)>;

// Bytes left uninitialised until written: zero-filling the large buffers below cost more than filtering the rows.
struct Bytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;

    explicit Bytes(std::size_t capacity)
        : data(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), size(capacity) {}
};

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

void putBigEndian(std::uint8_t* to, std::uint32_t value) {
    to[0] = static_cast<std::uint8_t>(value >> 24);
    to[1] = static_cast<std::uint8_t>(value >> 16);
    to[2] = static_cast<std::uint8_t>(value >> 8);
    to[3] = static_cast<std::uint8_t>(value);
}

bool writeChunk(const ByteSink& sink, const char (&type)[5], const std::uint8_t* data, std::size_t length) {
    std::uint8_t header[8];
    putBigEndian(header, static_cast<std::uint32_t>(length));
    std::memcpy(header + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, header + 4, 4);
    // A null buffer would make libdeflate return its initial value instead of continuing the sum.
    if (length > 0) crc = libdeflate_crc32(crc, data, length);
    std::uint8_t trailer[4];
    putBigEndian(trailer, crc);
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
Bytes filteredRows(const RgbaImage& image, int channels) {
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t rowBytes = width * channels;
    Bytes out((rowBytes + 1) * image.height);
    AdaptiveRowFilter filter(rowBytes, channels);
    // RGB rows are packed from the RGBA pixels into two alternating buffers: the current row and the one above.
    std::vector<std::uint8_t> packed(channels == 3 ? 2 * rowBytes : 0);
    const std::uint8_t* previous = nullptr;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.row(y);
        if (channels == 3) {
            std::uint8_t* target = packed.data() + (y % 2) * rowBytes;
            dropAlpha(row, width, target);
            row = target;
        }
        filter.filter(row, previous, out.data.get() + (rowBytes + 1) * y);
        previous = row;
    }
    return out;
}

Result<Bytes> deflateWithLibdeflate(const Bytes& input, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return Error("png encode: out of memory");
    Bytes out(libdeflate_zlib_compress_bound(compressor.get(), input.size));
    out.size = libdeflate_zlib_compress(compressor.get(), input.data.get(), input.size, out.data.get(), out.size);
    if (out.size == 0) return Error("png encode: compression failed");
    return out;
}

Result<Bytes> deflateDeeper(const Bytes& input) { return deflateWithLibdeflate(input, kDeepDeflateLevel); }

// zlib restricted to repeats of the previous byte: on long runs of one value shorter than any general search.
Result<Bytes> deflateRunLengths(const Bytes& input) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) {
        return Error("png encode: out of memory");
    }
    Bytes out(deflateBound(&stream, input.size));
    stream.next_in = input.data.get();
    stream.avail_in = static_cast<uInt>(input.size);
    stream.next_out = out.data.get();
    stream.avail_out = static_cast<uInt>(out.size);
    const int status = ::deflate(&stream, Z_FINISH);
    out.size = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return Error("png encode: compression failed");
    return out;
}

// Every kSampleStep-th filtered row: compressing these tells the kind of content for a small part of the cost.
Bytes sampleRows(const Bytes& rows, std::size_t filteredRowBytes) {
    const std::size_t count = rows.size / filteredRowBytes;
    Bytes sample(((count + kSampleStep - 1) / kSampleStep) * filteredRowBytes);
    for (std::size_t row = 0, at = 0; row < count; row += kSampleStep, at += filteredRowBytes) {
        std::memcpy(sample.data.get() + at, rows.data.get() + row * filteredRowBytes, filteredRowBytes);
    }
    return sample;
}

Result<Bytes> deflate(const Bytes& rows, std::size_t filteredRowBytes) {
    const Bytes sample = sampleRows(rows, filteredRowBytes);
    auto probe = deflateWithLibdeflate(sample, kDeflateLevel);
    if (!probe) return probe;
    if (probe->size * kRedundantRatio > sample.size) return deflateWithLibdeflate(rows, kDeflateLevel);
    // Highly redundant content: whichever of the deeper search and the run lengths does better on the sample
    // compresses the whole.
    auto deeper = deflateDeeper(sample);
    auto runs = deflateRunLengths(sample);
    if (!deeper) return deeper.error();
    if (!runs) return runs.error();
    return runs->size < deeper->size ? deflateRunLengths(rows) : deflateDeeper(rows);
}

Status encode(const RgbaImage& image, const ByteSink& sink) {
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != image.stride() * image.height) {
        return Error("png encode: image has no pixels or a wrong size");
    }
    const bool opaque = isOpaque(image);
    const int channels = opaque ? 3 : 4;
    auto compressed = deflate(filteredRows(image, channels), static_cast<std::size_t>(image.width) * channels + 1);
    if (!compressed) return compressed.error();

    std::uint8_t header[13] = {};
    putBigEndian(header, static_cast<std::uint32_t>(image.width));
    putBigEndian(header + 4, static_cast<std::uint32_t>(image.height));
    header[8] = 8;               // bits per channel
    header[9] = opaque ? 2 : 6;  // colour type: RGB or RGBA
    // Compression, filter method and interlacing stay 0: deflate, adaptive filters, no interlacing.
    bool written = sink(kSignature.data(), kSignature.size()) && writeChunk(sink, "IHDR", header, sizeof header);
    for (std::size_t offset = 0; written && offset < compressed->size; offset += kIdatChunkBytes) {
        written = writeChunk(sink, "IDAT", compressed->data.get() + offset,
                             std::min(kIdatChunkBytes, compressed->size - offset));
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
