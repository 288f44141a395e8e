#include "imaging/mixed_deflate.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "imaging/deflate_blocks.h"
#include "imaging/deflate_stream_end.h"
#include "imaging/libdeflate_compressor.h"

namespace qv::imaging {
namespace {

using deflate::BitWriter;
using deflate::Code;

// Rows per band: the unit of the choice. Few enough to follow a photograph's edge, enough to carry a code of its own.
constexpr std::size_t kBandRows = 8;
// What judges whether a band's matches pay: libdeflate's fast level, on the band alone.
constexpr int kJudgingLevel = 5;
constexpr std::size_t kLiteralSymbols = 257;  // the byte values and the end of block
// A literal block's header never takes this much: 19 lengths of 3 bits and 259 code lengths of at most 14 bits.
constexpr std::size_t kHeaderBoundBytes = 512;

struct Band {
    std::size_t begin = 0;
    std::size_t size = 0;
    // Empty when the band goes through libdeflate.
    std::vector<std::uint8_t> literalLengths;
    std::size_t literalBits = 0;
};

// The band's bytes as literals: their code, and how many bits the block takes.
void planLiterals(const std::uint8_t* bytes, Band& band) {
    std::vector<std::size_t> counts(kLiteralSymbols, 0);
    for (std::size_t i = 0; i < band.size; ++i) ++counts[bytes[i]];
    counts[deflate::kEndOfBlock] = 1;
    band.literalLengths = deflate::limitedCodeLengths(counts, deflate::kMaxCodeBits);
    std::uint8_t header[kHeaderBoundBytes];
    BitWriter headerBits(header);
    deflate::writeDynamicHeader(headerBits, false, Code(band.literalLengths), deflate::oneBitDistanceCodes());
    band.literalBits = headerBits.bitsWritten();
    for (std::size_t symbol = 0; symbol < kLiteralSymbols; ++symbol) {
        band.literalBits += counts[symbol] * band.literalLengths[symbol];
    }
}

void writeLiterals(BitWriter& bits, const std::uint8_t* bytes, const Band& band) {
    const Code code(band.literalLengths);
    deflate::writeDynamicHeader(bits, false, code, deflate::oneBitDistanceCodes());
    for (std::size_t i = 0; i < band.size; ++i) code.write(bits, bytes[i]);
    code.write(bits, deflate::kEndOfBlock);
}

// Each band, with its literal code kept where literals are the shorter way.
Result<std::vector<Band>> planBands(const std::uint8_t* input, std::size_t size, std::size_t rowBytes) {
    const auto judge = makeLibdeflateCompressor(kJudgingLevel);
    if (!judge) return Error("png encode: out of memory");
    const std::size_t bandBytes = kBandRows * rowBytes;
    std::vector<std::uint8_t> trial(libdeflate_deflate_compress_bound(judge.get(), bandBytes));
    std::vector<Band> bands;
    for (std::size_t begin = 0; begin < size; begin += bandBytes) {
        Band band{begin, std::min(bandBytes, size - begin), {}, 0};
        const std::size_t matched =
            libdeflate_deflate_compress(judge.get(), input + begin, band.size, trial.data(), trial.size());
        planLiterals(input + begin, band);
        if (matched != 0 && band.literalBits >= 8 * matched) band.literalLengths.clear();
        bands.push_back(std::move(band));
    }
    return bands;
}

// Consecutive bands that go the same way: literals (each band with its own code) or one libdeflate stream.
struct Run {
    std::size_t first = 0;
    std::size_t end = 0;
    bool literal = false;
};

std::vector<Run> runsOf(const std::vector<Band>& bands) {
    std::vector<Run> runs;
    for (std::size_t at = 0; at < bands.size(); ++at) {
        const bool literal = !bands[at].literalLengths.empty();
        if (runs.empty() || runs.back().literal != literal) runs.push_back({at, at, literal});
        runs.back().end = at + 1;
    }
    return runs;
}

std::size_t runBytes(const std::vector<Band>& bands, const Run& run) {
    return bands[run.end - 1].begin + bands[run.end - 1].size - bands[run.first].begin;
}

// A run of bands through libdeflate as one stream, joined on: its last block no longer the last.
Status writeMatched(BitWriter& bits, const std::uint8_t* input, const std::vector<Band>& bands, const Run& run,
                    libdeflate_compressor* compressor, Scratch& scratch) {
    const std::size_t size = runBytes(bands, run);
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, size);
    std::uint8_t* stream = scratch.reserve(bound);
    if (stream == nullptr) return Error("png encode: out of memory");
    const std::size_t written =
        libdeflate_deflate_compress(compressor, input + bands[run.first].begin, size, stream, bound);
    const auto streamEnd = written == 0 ? std::nullopt : deflate::findStreamEnd(stream, written);
    if (!streamEnd) return Error("png encode: compression failed");
    stream[streamEnd->lastBlockBit / 8] &= static_cast<std::uint8_t>(~(1U << (streamEnd->lastBlockBit % 8)));
    // Stored blocks are aligned to bytes counted from their stream's start.
    if (!bits.atByteBoundary()) deflate::writeEmptyStoredBlock(bits);
    bits.putStream(stream, streamEnd->endBit);
    return {};
}

}  // namespace

Result<std::optional<std::span<const std::uint8_t>>> deflateMixed(const std::uint8_t* input, std::size_t size,
                                                                  std::size_t rowBytes, int level,
                                                                  MixedDeflateScratch& scratch) {
    auto bands = planBands(input, size, rowBytes);
    if (!bands) return bands.error();
    const std::vector<Run> runs = runsOf(*bands);
    if (std::none_of(runs.begin(), runs.end(), [](const Run& run) { return run.literal; })) {
        return std::optional<std::span<const std::uint8_t>>();
    }
    const auto compressor = makeLibdeflateCompressor(level);
    if (!compressor) return Error("png encode: out of memory");
    // What the stream can take: each literal band as planned (and its last byte), each run of other bands what
    // libdeflate may make of it after an alignment, and the empty last block.
    std::size_t bound = 2;
    for (const Run& run : runs) {
        if (!run.literal) {
            bound += deflate::kEmptyStoredBlockBytes +
                     libdeflate_deflate_compress_bound(compressor.get(), runBytes(*bands, run));
            continue;
        }
        for (std::size_t at = run.first; at < run.end; ++at) bound += (*bands)[at].literalBits / 8 + 1;
    }
    std::uint8_t* out = scratch.stream.reserve(bound);
    if (out == nullptr) return Error("png encode: out of memory");

    BitWriter bits(out);
    for (const Run& run : runs) {
        if (!run.literal) {
            if (auto written = writeMatched(bits, input, *bands, run, compressor.get(), scratch.run); !written) {
                return written.error();
            }
            continue;
        }
        for (std::size_t at = run.first; at < run.end; ++at) {
            writeLiterals(bits, input + (*bands)[at].begin, (*bands)[at]);
        }
    }
    deflate::writeEmptyLastBlock(bits);
    return std::optional(std::span<const std::uint8_t>(out, bits.written()));
}

}  // namespace qv::imaging
