#include "imaging/repeated_rows_block.h"

#include <bit>
#include <vector>

#include "imaging/deflate_blocks.h"

namespace qv::imaging {
namespace {

using deflate::BitWriter;
using deflate::Code;
using deflate::kEndOfBlock;

// Each row after its type byte is a literal zero and then copies of the byte before (distance 1), 258 bytes at a time:
// the longest copy has a symbol of its own, which gets a 1-bit code.
constexpr unsigned kLongestCopy = 258;
constexpr unsigned kLongestCopySymbol = 285;
constexpr std::size_t kLiteralLengthCodes = 286;
constexpr unsigned kUpFilterType = 2;

struct LengthSymbol {
    unsigned symbol = 0;
    unsigned extraBits = 0;
    unsigned extra = 0;
};

// For copies of 3 to 257 bytes.
LengthSymbol lengthSymbol(unsigned length) {
    // 258 has a symbol of its own; shorter copies take the last base not above them.
    std::size_t index = deflate::kLengthBase.size() - 2;
    while (deflate::kLengthBase[index] > length) --index;
    return {deflate::kFirstLengthSymbol + static_cast<unsigned>(index), deflate::kLengthExtraBits[index],
            length - deflate::kLengthBase[index]};
}

// Code lengths of a complete prefix code over n >= 2 symbols, as even as possible: 2^k - n of them a bit shorter.
std::vector<std::uint8_t> evenLengths(std::size_t n) {
    const auto longest = static_cast<std::uint8_t>(std::bit_width(n - 1));
    const std::size_t shorter = (std::size_t{1} << longest) - n;
    std::vector<std::uint8_t> lengths(n, longest);
    for (std::size_t i = 0; i < shorter; ++i) lengths[i] = static_cast<std::uint8_t>(longest - 1);
    return lengths;
}

// The literal/length code: one bit for the longest copy, an even code one bit longer for the other symbols used
// (literal 0 first, which may come more than once a row).
Code literalLengthCode(const std::vector<unsigned>& others) {
    std::vector<std::uint8_t> lengths(kLiteralLengthCodes, 0);
    lengths[kLongestCopySymbol] = 1;
    const auto even = evenLengths(others.size());
    for (std::size_t i = 0; i < others.size(); ++i) lengths[others[i]] = static_cast<std::uint8_t>(even[i] + 1);
    return Code(std::move(lengths));
}

}  // namespace

std::size_t repeatedRowsBlockBound(std::size_t filteredRowBytes, std::size_t count) {
    // Header: the sizes, 19 lengths of 3 bits, and the 288 code lengths at no more than 7 bits each (a length is a
    // symbol of at most 7 bits, or in a run of at least 3 zeros sent as at most 14 bits). A row: two literals of at
    // most 3 bits, 2 bits a longest copy, and the remainder a copy of at most 9 bits or two literal zeros. Then the end
    // of the block and the empty stored block.
    constexpr std::size_t kHeaderBytes = 400, kRowBitsBesideLongestCopies = 15, kTrailerBytes = 8;
    const std::size_t rowBits = 2 * (filteredRowBytes / kLongestCopy) + kRowBitsBesideLongestCopies;
    return kHeaderBytes + (count * rowBits + 7) / 8 + kTrailerBytes;
}

std::size_t writeRepeatedRowsBlock(std::size_t filteredRowBytes, std::size_t count, std::uint8_t* out) {
    // After the type byte and one literal zero, the zeros left are copies of the zero before them.
    const std::size_t copied = filteredRowBytes - 2;
    const std::size_t longestCopies = copied / kLongestCopy;
    const auto rest = static_cast<unsigned>(copied % kLongestCopy);
    const bool restIsCopy = rest >= 3;  // shorter copies do not exist: literal zeros then
    const LengthSymbol restSymbol = restIsCopy ? lengthSymbol(rest) : LengthSymbol{};
    std::vector<unsigned> others = {0, kUpFilterType, kEndOfBlock};
    if (restIsCopy) others.push_back(restSymbol.symbol);
    const Code literals = literalLengthCode(others);
    // Every copy is from distance 1, the first of the two distance codes.
    const Code& distances = deflate::oneBitDistanceCodes();

    BitWriter bits(out);
    writeDynamicHeader(bits, false, literals, distances);
    for (std::size_t row = 0; row < count; ++row) {
        literals.write(bits, kUpFilterType);
        literals.write(bits, 0);
        for (std::size_t copy = 0; copy < longestCopies; ++copy) {
            literals.write(bits, kLongestCopySymbol);
            distances.write(bits, 0);
        }
        if (restIsCopy) {
            literals.write(bits, restSymbol.symbol);
            bits.put(restSymbol.extra, restSymbol.extraBits);
            distances.write(bits, 0);
        } else {
            for (unsigned zero = 0; zero < rest; ++zero) literals.write(bits, 0);
        }
    }
    literals.write(bits, kEndOfBlock);
    deflate::writeStoredBlock(bits, false, nullptr, 0);
    return bits.written();
}

}  // namespace qv::imaging
