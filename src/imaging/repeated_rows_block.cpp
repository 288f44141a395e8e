#include "imaging/repeated_rows_block.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace qv::imaging {
namespace {

// Each row after its type byte is a literal zero and then copies of the byte before (distance 1), 258 bytes at a time:
// the longest copy has a symbol of its own, which gets a 1-bit code.
constexpr unsigned kLongestCopy = 258;
constexpr unsigned kLongestCopySymbol = 285;
constexpr unsigned kEndOfBlock = 256;
constexpr std::size_t kLiteralLengthCodes = 286;
// Two distance codes of one bit, of which only the first (distance 1) is used: a complete code that every inflater
// accepts, where a single code is a special case.
constexpr std::size_t kDistanceCodes = 2;
constexpr unsigned kUpFilterType = 2;

struct LengthSymbol {
    unsigned symbol = 0;
    unsigned extraBits = 0;
    unsigned extra = 0;
};

// The length symbols 257 to 284: their shortest lengths and extra bits (RFC 1951, 3.2.5).
constexpr std::array<unsigned, 28> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                                                  27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
constexpr std::array<unsigned, 28> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                       2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// For copies of 3 to 257 bytes.
LengthSymbol lengthSymbol(unsigned length) {
    std::size_t index = kLengthBase.size() - 1;
    while (kLengthBase[index] > length) --index;
    return {257 + static_cast<unsigned>(index), kLengthExtraBits[index], length - kLengthBase[index]};
}

// The order in which the code-length code's own lengths are sent.
constexpr std::array<unsigned, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr unsigned kRepeatZeroShort = 17;  // 3 to 10 zero lengths, 3 extra bits
constexpr unsigned kRepeatZeroLong = 18;   // 11 to 138 zero lengths, 7 extra bits

class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}

    // The low `bits` bits of value, least significant first.
    void put(std::uint32_t value, unsigned bits) {
        pending_ |= static_cast<std::uint64_t>(value) << pendingBits_;
        pendingBits_ += bits;
        while (pendingBits_ >= 8) {
            out_[written_++] = static_cast<std::uint8_t>(pending_);
            pending_ >>= 8;
            pendingBits_ -= 8;
        }
    }
    void alignToByte() {
        if (pendingBits_ > 0) put(0, 8 - pendingBits_);
    }
    std::size_t written() const { return written_; }

private:
    std::uint8_t* out_;
    std::size_t written_ = 0;
    std::uint64_t pending_ = 0;
    unsigned pendingBits_ = 0;
};

struct Code {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint32_t> codes;  // bit-reversed once here: the stream takes a code's most significant bit first

    explicit Code(std::vector<std::uint8_t> symbolLengths) : lengths(std::move(symbolLengths)), codes(lengths.size()) {
        // Canonical codes: shorter first, and in symbol order within a length (RFC 1951, 3.2.2).
        std::array<std::uint32_t, 16> lengthCount{}, next{};
        for (const auto length : lengths) ++lengthCount[length];
        lengthCount[0] = 0;
        for (std::size_t bits = 1; bits < next.size(); ++bits)
            next[bits] = (next[bits - 1] + lengthCount[bits - 1]) << 1;
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] != 0) codes[symbol] = reversed(next[lengths[symbol]]++, lengths[symbol]);
        }
    }
    void write(BitWriter& bits, unsigned symbol) const { bits.put(codes[symbol], lengths[symbol]); }

    static std::uint32_t reversed(std::uint32_t code, unsigned length) {
        std::uint32_t out = 0;
        for (unsigned bit = 0; bit < length; ++bit) out |= ((code >> bit) & 1U) << (length - 1 - bit);
        return out;
    }
};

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

struct CodeLengthSymbol {
    unsigned symbol = 0;
    unsigned extra = 0;
};

// The code lengths of both codes as one sequence, runs of zeros shortened.
std::vector<CodeLengthSymbol> codeLengthSymbols(const std::vector<std::uint8_t>& lengths) {
    std::vector<CodeLengthSymbol> symbols;
    for (std::size_t i = 0; i < lengths.size();) {
        if (lengths[i] != 0) {
            symbols.push_back({lengths[i++], 0});
            continue;
        }
        std::size_t zeros = 0;
        while (i + zeros < lengths.size() && lengths[i + zeros] == 0 && zeros < 138) ++zeros;
        if (zeros >= 11) {
            symbols.push_back({kRepeatZeroLong, static_cast<unsigned>(zeros - 11)});
        } else if (zeros >= 3) {
            symbols.push_back({kRepeatZeroShort, static_cast<unsigned>(zeros - 3)});
        } else {
            for (std::size_t k = 0; k < zeros; ++k) symbols.push_back({0, 0});
        }
        i += zeros;
    }
    return symbols;
}

unsigned codeLengthExtraBits(unsigned symbol) {
    return symbol == kRepeatZeroLong ? 7 : symbol == kRepeatZeroShort ? 3 : 0;
}

// The block header of a dynamic-code block: the sizes, the code-length code, then both codes' lengths in it.
void writeHeader(BitWriter& bits, const Code& literals, const Code& distances) {
    std::vector<std::uint8_t> lengths = literals.lengths;
    lengths.insert(lengths.end(), distances.lengths.begin(), distances.lengths.end());
    const auto symbols = codeLengthSymbols(lengths);
    std::vector<unsigned> used;
    for (const auto& s : symbols) {
        if (std::find(used.begin(), used.end(), s.symbol) == used.end()) used.push_back(s.symbol);
    }
    std::vector<std::uint8_t> codeLengthLengths(kCodeLengthOrder.size(), 0);
    const auto even = evenLengths(used.size());
    for (std::size_t i = 0; i < used.size(); ++i) codeLengthLengths[used[i]] = even[i];
    const Code codeLengths(codeLengthLengths);
    std::size_t sent = kCodeLengthOrder.size();
    while (sent > 4 && codeLengthLengths[kCodeLengthOrder[sent - 1]] == 0) --sent;

    bits.put(0, 1);  // not the last block
    bits.put(2, 2);  // dynamic codes
    bits.put(static_cast<std::uint32_t>(literals.lengths.size() - 257), 5);
    bits.put(static_cast<std::uint32_t>(distances.lengths.size() - 1), 5);
    bits.put(static_cast<std::uint32_t>(sent - 4), 4);
    for (std::size_t i = 0; i < sent; ++i) bits.put(codeLengthLengths[kCodeLengthOrder[i]], 3);
    for (const auto& s : symbols) {
        codeLengths.write(bits, s.symbol);
        bits.put(s.extra, codeLengthExtraBits(s.symbol));
    }
}

}  // namespace

std::size_t repeatedRowsBlockBound(std::size_t filteredRowBytes, std::size_t count) {
    // Header: the sizes, 19 lengths of 3 bits, and at worst each of the 288 code lengths as a symbol of its own (at
    // most 3 bits and 7 extra). A row: two literals of at most 3 bits, 2 bits a longest copy, and the remainder a copy
    // of at most 9 bits or two literal zeros. Then the end of the block and the empty stored block.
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
    const Code distances(std::vector<std::uint8_t>(kDistanceCodes, 1));

    BitWriter bits(out);
    writeHeader(bits, literals, distances);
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
    // An empty stored block: not the last, stored, then aligned, its length 0 and that length's complement.
    bits.put(0, 3);
    bits.alignToByte();
    bits.put(0x0000, 16);
    bits.put(0xFFFF, 16);
    return bits.written();
}

}  // namespace qv::imaging
