// What writing deflate blocks by hand needs (RFC 1951): a bit writer, canonical prefix codes, code lengths that a
// code of limited length gives, and the header of a block with codes of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::imaging::deflate {

inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kFirstLengthSymbol = 257;
inline constexpr unsigned kMaxCodeBits = 15;

// The copy lengths of the length symbols 257 to 285 (the shortest each stands for) and their extra bits, and the
// extra bits of the distance symbols 0 to 29 (RFC 1951, 3.2.5).
inline constexpr std::array<unsigned, 29> kLengthBase = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<unsigned, 29> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<unsigned, 30> kDistanceExtraBits = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's own lengths are sent.
inline constexpr std::array<unsigned, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                              11, 4,  12, 3, 13, 2, 14, 1, 15};

class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}

    // The low `bits` bits of value (at most 32), least significant first.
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
    // Whole bytes written; what is pending is not counted.
    std::size_t written() const { return written_; }
    std::size_t bitsWritten() const { return 8 * written_ + pendingBits_; }

private:
    std::uint8_t* out_;
    std::size_t written_ = 0;
    std::uint64_t pending_ = 0;
    unsigned pendingBits_ = 0;
};

// A canonical prefix code (RFC 1951, 3.2.2) from its code lengths (0: symbol unused).
struct Code {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint32_t> codes;  // bit-reversed once here: the stream takes a code's most significant bit first

    explicit Code(std::vector<std::uint8_t> symbolLengths);
    void write(BitWriter& bits, unsigned symbol) const { bits.put(codes[symbol], lengths[symbol]); }
};

// Two distance codes of one bit: a complete code that every inflater accepts, where a single code is a special case.
// Blocks that copy only from distance 1 use the first; blocks without copies, neither.
const Code& oneBitDistanceCodes();

// Code lengths of at most maxBits for symbols used `counts` times: a Huffman code, its counts evened out until no
// code is longer than maxBits. At least two symbols get a code (a lone code is a special case some inflaters refuse).
std::vector<std::uint8_t> limitedCodeLengths(const std::vector<std::size_t>& counts, unsigned maxBits);

// The header of a block with codes of its own: last flag, type, sizes, the code-length code, then both codes' lengths.
void writeDynamicHeader(BitWriter& bits, bool last, const Code& literals, const Code& distances);

// A stored block of `size` bytes (at most kStoredBlockMaxBytes): the block header, zeros to the byte boundary, the
// length and its complement, then the bytes. An empty one that is not the last brings a stream to a byte boundary.
inline constexpr std::size_t kStoredBlockMaxBytes = 65535;
void writeStoredBlock(BitWriter& bits, bool last, const std::uint8_t* bytes, std::size_t size);

}  // namespace qv::imaging::deflate
