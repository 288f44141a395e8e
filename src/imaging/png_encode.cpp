// The PNG writer: rows filtered adaptively, the whole stream deflated at once, and the chunks written by hand.
// Opaque images become 8-bit RGB, others 8-bit RGBA.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "imaging/filtered_deflate.h"
#include "imaging/libdeflate_compressor.h"
#include "imaging/png_codec.h"
#include "imaging/png_format.h"
#include "imaging/repeated_rows_block.h"
#include "imaging/row_filter.h"
#include "imaging/scratch.h"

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
// Every 16th row tells the kind of content; among highly redundant content, whose trials are the deeper searches,
// every 32nd row is enough to tell which of them does better, as long as that still makes 32 rows (a full screen;
// a shrunk copy keeps every 16th).
constexpr std::size_t kSampleStep = 16;
constexpr std::size_t kDeepTrialSampleStep = 32;
constexpr std::size_t kDeepTrialMinimumRows = 32;
// Chunk length of the image data, as common encoders split it.
constexpr std::size_t kIdatChunkBytes = std::size_t{1} << 18;

using ByteSink = std::function<bool(const std::uint8_t* data, std::size_t length)>;
// Told the whole file's size before its first byte is written.
using SizeNotice = std::function<void(std::size_t fileBytes)>;

struct EncodeScratch {
    Scratch rows;        // every filtered row
    Scratch sample;      // the rows that judge the content
    Scratch probe;       // the sample compressed, one trial after the other
    Scratch compressed;  // the image data stream
    Scratch filtered;    // the raw stream of the search like libpng's
};

// Bytes in a Scratch.
struct Bytes {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// The zlib wrapper: a header before the raw deflate stream and the checksum of what it stands for after it.
constexpr std::size_t kZlibHeaderBytes = 2, kZlibChecksumBytes = 4;

// `out` holds room for the header, then the raw stream (out.size counts both), then room for the checksum: fills in
// the header and the checksum.
void wrapAsZlib(Bytes& out, const Bytes& input) {
    // Deflate with a 32 KiB window, default level; the header's check bits make it a multiple of 31.
    out.data[0] = 0x78;
    out.data[1] = 0x9C;
    png::putBigEndian(out.data + out.size, libdeflate_adler32(1, input.data, input.size));
    out.size += kZlibChecksumBytes;
}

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
    if (pixels == 0) return;
    // Whole pixels are moved, each one's alpha byte overwritten by the next pixel: word moves instead of byte moves.
    // The last pixel has no room for its fourth byte.
    for (std::size_t i = 0; i + 1 < pixels; ++i) std::memcpy(rgb + 3 * i, rgba + 4 * i, 4);
    std::memcpy(rgb + 3 * (pixels - 1), rgba + 4 * (pixels - 1), 3);
}

// Rows that repeat the row above, from first on.
struct RowRun {
    std::size_t first = 0;
    std::size_t count = 0;
};

// Every row as the deflate stream's input: its filter type byte, then its filtered bytes.
struct FilteredRows {
    Bytes bytes;
    std::size_t rowBytes = 0;     // with the type byte
    std::vector<RowRun> repeats;  // rows equal to the one above, run by run

    std::size_t count() const { return bytes.size / rowBytes; }
    std::size_t repeatedCount() const {
        std::size_t repeated = 0;
        for (const RowRun& run : repeats) repeated += run.count;
        return repeated;
    }
};

Result<FilteredRows> filteredRows(const RgbaImage& image, int channels, Scratch& into) {
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t rowBytes = width * channels;
    const std::size_t filteredRowBytes = rowBytes + 1;
    FilteredRows out;
    out.bytes = {into.reserve(filteredRowBytes * image.height), filteredRowBytes * image.height};
    out.rowBytes = filteredRowBytes;
    if (out.bytes.data == nullptr) return Error("png encode: out of memory");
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
            const auto at = static_cast<std::size_t>(y);
            if (out.repeats.empty() || out.repeats.back().first + out.repeats.back().count != at) {
                out.repeats.push_back({at, 0});
            }
            ++out.repeats.back().count;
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
    const auto compressor = makeLibdeflateCompressor(level);
    if (!compressor) return Error("png encode: out of memory");
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), input.size);
    Bytes out{into.reserve(bound), 0};
    if (out.data == nullptr) return Error("png encode: out of memory");
    out.size = libdeflate_zlib_compress(compressor.get(), input.data, input.size, out.data, bound);
    if (out.size == 0) return Error("png encode: compression failed");
    return out;
}

class ZlibStream {
public:
    explicit ZlibStream(int strategy) {
        ok_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, strategy) == Z_OK;
    }
    ~ZlibStream() {
        if (ok_) deflateEnd(&stream_);
    }
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    bool ok() const { return ok_; }
    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

// Deflates all of input into out (at most capacity bytes) with flush: Z_SYNC_FLUSH to go on at a byte boundary,
// Z_FINISH to end the stream. The bytes written, or none when out was too small.
std::optional<std::size_t> deflateAll(ZlibStream& stream, const std::uint8_t* input, std::size_t size, int flush,
                                      std::uint8_t* out, std::size_t capacity) {
    stream->next_in = const_cast<std::uint8_t*>(input);
    stream->avail_in = static_cast<uInt>(size);
    stream->next_out = out;
    stream->avail_out = static_cast<uInt>(capacity);
    const int status = ::deflate(stream.get(), flush);
    const bool done = flush == Z_FINISH ? status == Z_STREAM_END : status == Z_OK && stream->avail_out > 0;
    if (!done || stream->avail_in != 0) return std::nullopt;
    return capacity - stream->avail_out;
}

// A run of repeated rows this long or longer is written as a block of its own (see deflateWithZlib).
constexpr std::size_t kOwnBlockRunBytes = std::size_t{256} << 10;

// zlib at its default level with the given strategy: Z_FILTERED, as libpng uses it, drops the shortest matches, which
// cost more than the bytes they stand for in filtered photographs; Z_RLE, restricted to repeats of the previous byte,
// is shorter than any general search on long runs of one value. Each run of repeated rows in blockRuns that holds
// kOwnBlockRunBytes or more becomes a block of its own, written without a search (the stream starts afresh after it,
// which costs nothing: a reference could only reach into the run). zlib writes raw blocks and the zlib wrapper is added
// here, since libdeflate's checksum is many times faster.
Result<Bytes> deflateWithZlib(const Bytes& input, int strategy, Scratch& into,
                              const std::vector<RowRun>& blockRuns = {}, std::size_t rowBytes = 0) {
    ZlibStream stream(strategy);
    if (!stream.ok()) return Error("png encode: out of memory");
    // Each piece of zlib's may end with a flush, and each run's block is far smaller than its rows.
    constexpr std::size_t kPieceSlack = 64;
    const std::size_t bound = deflateBound(stream.get(), input.size) + (blockRuns.size() + 1) * kPieceSlack;
    Bytes out{into.reserve(kZlibHeaderBytes + bound + kZlibChecksumBytes), kZlibHeaderBytes};
    if (out.data == nullptr) return Error("png encode: out of memory");
    const std::uint8_t* pending = input.data;  // what zlib has not seen yet
    const std::uint8_t* const end = input.data + input.size;
    const auto room = [&] { return kZlibHeaderBytes + bound - out.size; };
    const auto deflatePiece = [&](const std::uint8_t* upTo, int flush) {
        const auto written = deflateAll(stream, pending, upTo - pending, flush, out.data + out.size, room());
        if (written) out.size += *written;
        return written.has_value();
    };
    for (const RowRun& run : blockRuns) {
        if (run.count * rowBytes < kOwnBlockRunBytes) continue;
        if (!deflatePiece(input.data + run.first * rowBytes, Z_SYNC_FLUSH) ||
            room() < repeatedRowsBlockBound(rowBytes, run.count)) {
            return Error("png encode: compression failed");
        }
        out.size += writeRepeatedRowsBlock(rowBytes, run.count, out.data + out.size);
        pending = input.data + (run.first + run.count) * rowBytes;
        deflateReset(stream.get());
    }
    if (!deflatePiece(end, Z_FINISH)) return Error("png encode: compression failed");
    wrapAsZlib(out, input);
    return out;
}

// Every step-th filtered row: compressing these tells the kind of content for a small part of the cost.
Result<Bytes> sampleRows(const FilteredRows& rows, std::size_t step, Scratch& into) {
    const std::size_t size = ((rows.count() + step - 1) / step) * rows.rowBytes;
    const Bytes sample{into.reserve(size), size};
    if (sample.data == nullptr) return Error("png encode: out of memory");
    for (std::size_t row = 0, at = 0; row < rows.count(); row += step, at += rows.rowBytes) {
        std::memcpy(sample.data + at, rows.bytes.data + row * rows.rowBytes, rows.rowBytes);
    }
    return sample;
}

// What libpng makes with its defaults: the same adaptive filters, then zlib at its default level with the strategy
// libpng picks for filtered rows, Z_FILTERED (long runs of repeated rows become blocks of their own, which only
// shortens the stream). libpng cuts its data into more chunks, so this file is never the larger one.
Result<Bytes> deflateAsLibpng(const FilteredRows& rows, Scratch& into) {
    return deflateWithZlib(rows.bytes, Z_FILTERED, into, rows.repeats, rows.rowBytes);
}

// Bands of consecutive rows spread evenly over the image: unlike single rows, they keep what a compressor finds in
// the rows above, so that they show how two compressors compare on the whole. A sixteenth of the rows, but never
// fewer than 16 bands: fewer gave verdicts that the whole image did not bear out. An image no larger than that is
// its own sample.
constexpr std::size_t kBandRows = 8;
constexpr std::size_t kBandEvery = 16 * kBandRows;
constexpr std::size_t kMinimumBands = 16;

Result<Bytes> sampleBands(const FilteredRows& rows, Scratch& into) {
    const std::size_t bands = std::max(kMinimumBands, rows.count() / kBandEvery);
    if (bands * kBandRows >= rows.count()) return rows.bytes;
    const std::size_t spacing = rows.count() / bands;
    const std::size_t bandBytes = kBandRows * rows.rowBytes;
    const Bytes sample{into.reserve(bands * bandBytes), bands * bandBytes};
    if (sample.data == nullptr) return Error("png encode: out of memory");
    for (std::size_t band = 0; band < bands; ++band) {
        const std::size_t row = band * spacing + (spacing - kBandRows) / 2;
        std::memcpy(sample.data + band * bandBytes, rows.bytes.data + row * rows.rowBytes, bandBytes);
    }
    return sample;
}

// A fast way of compressing the image data: libdeflate at a level, zlib's run lengths, or a search like libpng's
// with fewer, surer candidates.
struct Compression {
    enum class Kind { Libdeflate, RunLengths, Filtered };
    Kind kind = Kind::Libdeflate;
    int level = kDeflateLevel;
};

// A raw stream of the input's in the zlib wrapper.
Result<Bytes> wrappedAsZlib(std::span<const std::uint8_t> stream, const Bytes& input, Scratch& into) {
    Bytes out{into.reserve(kZlibHeaderBytes + stream.size() + kZlibChecksumBytes), kZlibHeaderBytes + stream.size()};
    if (out.data == nullptr) return Error("png encode: out of memory");
    std::memcpy(out.data + kZlibHeaderBytes, stream.data(), stream.size());
    wrapAsZlib(out, input);
    return out;
}

// What a way must save on the bands, in thousandths of libpng's compression, before it is trusted to save on the whole
// image. libdeflate parses and cuts blocks its own way, so that bands and the whole image can tell different stories:
// on 80 screens and shrunk copies, recorded and held out, its gain on the whole was at times only half its gain on the
// bands. The search like libpng's parses and cuts blocks as zlib does, so that its bands compare like with like: on
// the same screens its gain on the whole was never more than 0.31 % below its gain on the bands.
constexpr std::size_t kTrustedGainPermille = 10;
constexpr std::size_t kTrustedGainPermilleParsedAsZlib = 5;

// Bands that libpng's compression cannot shorten at all (noise) are stored by every way, and then the stored blocks'
// framing decides, not a parse: libdeflate's blocks hold four times as much as zlib's, so that any gain on such bands
// is a gain on the whole image too.
std::size_t trustedGainPermille(const Compression& way, bool bandsIncompressible) {
    if (bandsIncompressible) return 0;
    return way.kind == Compression::Kind::Filtered ? kTrustedGainPermilleParsedAsZlib : kTrustedGainPermille;
}

// The input compressed the given way.
Result<Bytes> compress(const Compression& way, const Bytes& input, EncodeScratch& scratch, Scratch& into) {
    switch (way.kind) {
        case Compression::Kind::RunLengths:
            return deflateWithZlib(input, Z_RLE, into);
        case Compression::Kind::Filtered: {
            auto raw = deflateFiltered(input.data, input.size, scratch.filtered);
            if (!raw) return raw.error();
            return wrappedAsZlib(*raw, input, into);
        }
        case Compression::Kind::Libdeflate:
            break;
    }
    return deflateWithLibdeflate(input, way.level, into);
}

// The fast way chosen for the kind of content is kept only where it also beats libpng's defaults on bands of the
// image; where it does not, a search like libpng's with fewer, surer candidates gets the same trial; where that loses
// too, the image gets libpng's own compression, which cannot come out larger than libpng's file, whatever the screen
// shows.
Result<Bytes> deflateUnlessLibpngWins(const FilteredRows& rows, const Compression& fast, EncodeScratch& scratch) {
    auto bands = sampleBands(rows, scratch.sample);
    if (!bands) return bands;
    auto libpngWay = deflateWithZlib(*bands, Z_FILTERED, scratch.probe);
    if (!libpngWay) return libpngWay;
    const std::size_t libpngSize = libpngWay->size;
    const bool incompressible = libpngSize >= bands->size;
    for (const Compression& way : {fast, Compression{Compression::Kind::Filtered, 0}}) {
        auto trial = compress(way, *bands, scratch, scratch.probe);
        if (!trial) return trial.error();
        if (trial->size * 1000 <= libpngSize * (1000 - trustedGainPermille(way, incompressible))) {
            return compress(way, rows.bytes, scratch, scratch.compressed);
        }
    }
    return deflateAsLibpng(rows, scratch.compressed);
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

// The fast way for the image's kind of content, judged on a sample of its rows.
Result<Compression> chooseFastCompression(const FilteredRows& rows, EncodeScratch& scratch) {
    auto sample = sampleRows(rows, kSampleStep, scratch.sample);
    if (!sample) return sample.error();
    auto probe = deflateWithLibdeflate(*sample, kDeflateLevel, scratch.probe);
    if (!probe) return probe.error();
    if (probe->size * kRedundantRatio > sample->size) return Compression{};
    // Highly redundant content: the run lengths where they do better on the sample.
    auto trialSample = rows.count() / kDeepTrialSampleStep >= kDeepTrialMinimumRows
                           ? sampleRows(rows, kDeepTrialSampleStep, scratch.sample)
                           : sample;
    if (!trialSample) return trialSample.error();
    auto runs = deflateWithZlib(*trialSample, Z_RLE, scratch.probe);
    if (!runs) return runs.error();
    const std::size_t runsSize = runs->size;
    auto deep = chooseDeepLevel(*trialSample, scratch.probe);
    if (!deep) return deep.error();
    return runsSize < deep->sampleSize ? Compression{Compression::Kind::RunLengths, 0}
                                       : Compression{Compression::Kind::Libdeflate, deep->level};
}

Result<Bytes> deflate(const FilteredRows& rows, EncodeScratch& scratch) {
    // Where most rows repeat the one above, the few others decide the size, and there libpng's own compression beat
    // every libdeflate level up to 9 on some screens (flat, with a few bands of text) while a sample showed no
    // difference.
    if (rows.repeatedCount() * 2 > rows.count()) return deflateAsLibpng(rows, scratch.compressed);
    auto fast = chooseFastCompression(rows, scratch);
    if (!fast) return fast.error();
    return deflateUnlessLibpngWins(rows, *fast, scratch);
}

Status encode(const RgbaImage& image, const ByteSink& sink, const SizeNotice& noticeSize = {}) {
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != image.stride() * image.height) {
        return Error("png encode: image has no pixels or a wrong size");
    }
    const bool opaque = isOpaque(image);
    const int channels = opaque ? 3 : 4;
    EncodeScratch scratch;
    const auto rows = filteredRows(image, channels, scratch.rows);
    if (!rows) return rows.error();
    auto compressed = deflate(*rows, scratch);
    if (!compressed) return compressed.error();

    if (noticeSize) {
        constexpr std::size_t kChunkFrameBytes = png::kChunkLengthBytes + png::kChunkTypeBytes + png::kChunkCrcBytes;
        const std::size_t chunks = 2 + (compressed->size + kIdatChunkBytes - 1) / kIdatChunkBytes;
        noticeSize(png::kSignature.size() + png::kHeaderDataBytes + chunks * kChunkFrameBytes + compressed->size);
    }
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
    const Status status = encode(
        image,
        [&bytes](const std::uint8_t* data, std::size_t length) {
            bytes.append(reinterpret_cast<const char*>(data), length);
            return true;
        },
        [&bytes](std::size_t fileBytes) { bytes.reserve(fileBytes); });
    if (!status) return status.error();
    return bytes;
}

}  // namespace qv::imaging
