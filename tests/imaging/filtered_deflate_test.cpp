#include "imaging/filtered_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "imaging/deflate_blocks.h"
#include "inflate_raw.h"

namespace qv::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::inflateRaw;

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

Bytes randomBytes(std::size_t size, std::mt19937& random) {
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Rows of a screen where a photograph and drawn content take turns, a band of 8 rows each.
Bytes screenRows(std::size_t rowBytes, std::size_t rows, std::mt19937& random) {
    Bytes bytes;
    for (std::size_t row = 0; row < rows; ++row) {
        const Bytes part = row / 8 % 2 == 0 ? grain(rowBytes, random) : drawn(rowBytes);
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

Bytes deflatedByZlib(const Bytes& input, int strategy) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&stream, input.size()));
    stream.next_in = const_cast<std::uint8_t*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    ::deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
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

// The stream deflateFiltered makes of the input; none, and a failure, where it makes none.
Bytes filteredStream(const Bytes& input) {
    Scratch scratch;
    const auto stream = deflateFiltered(input.data(), input.size(), scratch);
    if (!stream.ok()) {
        ADD_FAILURE() << "deflateFiltered: " << stream.error().message();
        return {};
    }
    return {stream->begin(), stream->end()};
}

TEST(FilteredDeflate, InflatesToItsInputWhateverItHolds) {
    std::mt19937 random(5);
    struct Case {
        std::string what;
        Bytes input;
    };
    // Each piece of the patchwork repeats from further back than the window reaches, and the whole needs several
    // blocks, some of them stored.
    Bytes patchwork;
    for (int piece = 0; piece < 12; ++piece) {
        const Bytes part = piece % 3 == 0   ? randomBytes(40'000, random)
                           : piece % 3 == 1 ? grain(40'000, random)
                                            : drawn(40'000);
        patchwork.insert(patchwork.end(), part.begin(), part.end());
    }
    const Case cases[] = {
        {"nothing", {}},
        {"one byte", {7}},
        {"seven equal bytes, too few to hash", Bytes(7, 9)},
        {"a megabyte of zeros: copies of the longest length", Bytes(1 << 20, 0)},
        {"random bytes: stored blocks", randomBytes(200'000, random)},
        {"a photograph's filtered rows", grain(300'000, random)},
        {"drawn rows", drawn(300'000)},
        {"a screen where both take turns", screenRows(5761, 60, random)},
        {"a patchwork of all three", patchwork},
    };
    for (const Case& c : cases) {
        const auto inflated = inflateRaw(filteredStream(c.input), c.input.size());
        ASSERT_TRUE(inflated.has_value()) << c.what;
        EXPECT_TRUE(*inflated == c.input) << c.what;
    }
}

TEST(FilteredDeflate, RandomBytesCostLittleMoreThanThemselves) {
    std::mt19937 random(7);
    const Bytes input = randomBytes(1 << 20, random);
    const Bytes stream = filteredStream(input);
    ASSERT_FALSE(stream.empty());
    EXPECT_LE(stream.size(), input.size() + input.size() / 1000);
}

// Text as its filtered rows look: words of a small vocabulary, spelt with few byte values, so that three bytes
// repeat everywhere and longer stretches far less often.
Bytes text(std::size_t size, std::mt19937& random) {
    std::vector<Bytes> words(300);
    for (auto& word : words) {
        word.resize(4 + random() % 9);
        for (auto& byte : word) byte = static_cast<std::uint8_t>(random() % 4 * 40);
    }
    Bytes bytes;
    while (bytes.size() < size) {
        const Bytes& word = words[random() % words.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(0);
    }
    bytes.resize(size);
    return bytes;
}

// The point of the way: where three bytes repeat everywhere, zlib spends its search on candidates a kept match
// cannot come from, so on text libpng's compression (zlib's default level with Z_FILTERED), which this way is tried
// against, comes out longer.
TEST(FilteredDeflate, IsShorterThanLibpngsCompressionOnText) {
    std::mt19937 random(9);
    const Bytes input = text(1 << 20, random);
    const Bytes stream = filteredStream(input);
    ASSERT_FALSE(stream.empty());
    EXPECT_LT(stream.size(), deflatedByZlib(input, Z_FILTERED).size());
}

}  // namespace
}  // namespace qv::imaging
