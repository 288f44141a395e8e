#include "imaging/mixed_deflate.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/deflate_blocks.h"
#include "imaging/deflate_stream_end.h"
#include "imaging/libdeflate_compressor.h"
#include "inflate_raw.h"

namespace qv::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::inflateRaw;

Bytes deflateWithLibdeflate(const Bytes& input, int level) {
    const auto compressor = makeLibdeflateCompressor(level);
    Bytes out(libdeflate_deflate_compress_bound(compressor.get(), input.size()));
    out.resize(libdeflate_deflate_compress(compressor.get(), input.data(), input.size(), out.data(), out.size()));
    return out;
}

// Bytes as a photograph leaves them after the row filters: small differences around zero, no two runs alike.
Bytes grain(std::size_t size, std::mt19937& random) {
    std::normal_distribution<double> difference(0, 4);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(static_cast<int>(std::lround(difference(random))));
    return bytes;
}

// Drawn content: a few byte patterns repeated with small changes.
Bytes drawn(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i % 97 < 60 ? 0 : i % 7) * 30);
    return bytes;
}

TEST(LimitedCodeLengths, GiveACompleteCodeNoLongerThanTheLimit) {
    struct Case {
        const char* what;
        std::vector<std::size_t> counts;
        unsigned maxBits;
    };
    std::vector<std::size_t> fibonacci(30, 0);
    fibonacci[0] = fibonacci[1] = 1;
    for (std::size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    std::vector<std::size_t> oneOfEach(257, 1);
    std::vector<std::size_t> alone(19, 0);
    alone[8] = 40;
    const Case cases[] = {
        {"counts whose Huffman code is 29 bits deep, to 15", fibonacci, 15},
        {"the same to 7", fibonacci, 7},
        {"every symbol once", oneOfEach, 15},
        {"a single symbol used", alone, 7},
    };
    for (const Case& c : cases) {
        const auto lengths = deflate::limitedCodeLengths(c.counts, c.maxBits);
        ASSERT_EQ(lengths.size(), c.counts.size()) << c.what;
        double kraft = 0;
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            EXPECT_LE(lengths[symbol], c.maxBits) << c.what;
            if (c.counts[symbol] > 0) {
                EXPECT_GT(lengths[symbol], 0) << c.what << ": symbol " << symbol;
            }
            if (lengths[symbol] > 0) kraft += std::ldexp(1.0, -lengths[symbol]);
        }
        EXPECT_EQ(kraft, 1.0) << c.what;
    }
}

TEST(FindStreamEnd, FindsTheLastBlockAndTheEndOfLibdeflatesStreams) {
    std::mt19937 random(11);
    const Bytes text = drawn(300'000);
    Bytes noise(200'000);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    const Bytes tiny = {'a', 'b', 'c'};
    struct Case {
        const char* what;
        const Bytes& input;
    };
    const Case cases[] = {{"nothing", Bytes{}},
                          {"three bytes (fixed codes)", tiny},
                          {"random bytes (stored)", noise},
                          {"drawn content (codes of its own, several blocks)", text},
                          {"grain", grain(100'000, random)}};
    for (const Case& c : cases) {
        for (const int level : {1, 6, 12}) {
            const std::string label = fmt::format("{}, level {}", c.what, level);
            Bytes stream = deflateWithLibdeflate(c.input, level);
            const auto end = deflate::findStreamEnd(stream.data(), stream.size());
            ASSERT_TRUE(end.has_value()) << label;
            EXPECT_EQ((end->endBit + 7) / 8, stream.size()) << label;
            ASSERT_LT(end->lastBlockBit, end->endBit) << label;
            EXPECT_TRUE(stream[end->lastBlockBit / 8] >> (end->lastBlockBit % 8) & 1) << label;
            // With the flag cleared, the stream no longer ends: the last block was that one.
            stream[end->lastBlockBit / 8] &= static_cast<std::uint8_t>(~(1U << (end->lastBlockBit % 8)));
            EXPECT_FALSE(inflateRaw(stream, c.input.size()).has_value()) << label;
        }
    }
}

TEST(FindStreamEnd, RefusesStreamsThatAreCutShortOrMalformed) {
    const Bytes stream = deflateWithLibdeflate(drawn(100'000), 6);
    EXPECT_FALSE(deflate::findStreamEnd(stream.data(), stream.size() / 2).has_value()) << "cut in half";
    const Bytes reservedType = {0x07, 0x00, 0x00};  // last block, type 3
    EXPECT_FALSE(deflate::findStreamEnd(reservedType.data(), reservedType.size()).has_value()) << "block type 3";
    const Bytes badStoredLength = {0x01, 0x05, 0x00, 0x00, 0x00};  // stored, length 5, complement wrong
    EXPECT_FALSE(deflate::findStreamEnd(badStoredLength.data(), badStoredLength.size()).has_value())
        << "stored length without its complement";
}

// Rows a band of 8 at a time: a photograph's (which go as literals), then random bytes (which libdeflate stores as
// they are, in blocks aligned to bytes), then drawn content, over and over.
Bytes screenRows(std::size_t rowBytes, std::size_t rows, std::mt19937& random) {
    Bytes bytes;
    for (std::size_t row = 0; row < rows; ++row) {
        Bytes part;
        switch (row / 8 % 3) {
            case 0:
                part = grain(rowBytes, random);
                break;
            case 1:
                part.resize(rowBytes);
                for (auto& byte : part) byte = static_cast<std::uint8_t>(random());
                break;
            default:
                part = drawn(rowBytes);
        }
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

TEST(DeflateMixed, InflatesToItsInputWhateverTheBandsAre) {
    std::mt19937 random(5);
    std::size_t streams = 0;
    for (const std::size_t rowBytes : {1, 4, 301, 5761}) {
        for (const std::size_t rows : {1, 7, 8, 9, 17, 41, 200}) {
            const std::string label = fmt::format("{} rows of {} bytes", rows, rowBytes);
            const Bytes input = screenRows(rowBytes, rows, random);
            MixedDeflateScratch scratch;
            const auto stream = deflateMixed(input.data(), input.size(), rowBytes, 7, scratch);
            ASSERT_TRUE(stream.ok()) << label << ": " << stream.error().message();
            // No band as literals: libdeflate's own stream would do, and none is made.
            if (!*stream) continue;
            ++streams;
            const auto inflated = inflateRaw(**stream, input.size());
            ASSERT_TRUE(inflated.has_value()) << label;
            EXPECT_TRUE(*inflated == input) << label;
        }
    }
    // Rows of a few hundred bytes and more give the photograph's bands codes of their own.
    EXPECT_GE(streams, 8u);
}

TEST(DeflateMixed, IsShorterThanLibdeflateAloneWhereAPhotographFillsRows) {
    std::mt19937 random(9);
    const std::size_t rowBytes = 5761;
    const Bytes input = screenRows(rowBytes, 400, random);
    MixedDeflateScratch scratch;
    const auto stream = deflateMixed(input.data(), input.size(), rowBytes, 7, scratch);
    ASSERT_TRUE(stream.ok()) << stream.error().message();
    ASSERT_TRUE(stream->has_value());
    EXPECT_LT((*stream)->size(), deflateWithLibdeflate(input, 7).size());
}

TEST(DeflateMixed, MakesNoStreamWhereNoBandGoesAsLiterals) {
    const Bytes input = drawn(5761 * 40);
    MixedDeflateScratch scratch;
    const auto stream = deflateMixed(input.data(), input.size(), 5761, 7, scratch);
    ASSERT_TRUE(stream.ok()) << stream.error().message();
    EXPECT_FALSE(stream->has_value());
}

}  // namespace
}  // namespace qv::imaging
