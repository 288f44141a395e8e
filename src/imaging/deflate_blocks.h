// What writing deflate blocks by hand needs (RFC 1951): a bit writer, canonical prefix codes, code lengths that a
// code of limited length gives, and the header of a block with codes of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::imaging::deflate {

inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kMaxCodeBits = 15;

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
    // The first `bits` bits of a bit stream, in stream order.
    void putStream(const std::uint8_t* stream, std::size_t bits);
    void alignToByte() {
        if (pendingBits_ > 0) put(0, 8 - pendingBits_);
    }
    // Whole bytes written; what is pending is not counted.
    std::size_t written() const { return written_; }
    std::size_t bitsWritten() const { return 8 * written_ + pendingBits_; }
    bool atByteBoundary() const { return pendingBits_ == 0; }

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

// Code lengths of at most maxBits for symbols used `counts` times: a Huffman code, its counts evened out until no
// code is longer than maxBits. At least two symbols get a code (a lone code is a special case some inflaters refuse).
std::vector<std::uint8_t> limitedCodeLengths(const std::vector<std::size_t>& counts, unsigned maxBits);

// The header of a block with codes of its own: last flag, type, sizes, the code-length code, then both codes' lengths.
void writeDynamicHeader(BitWriter& bits, bool last, const Code& literals, const Code& distances);

// An empty stored block that is not the last: it brings the stream to a byte boundary, where the stored blocks of a
// stream joined on must start. At most this many bytes:
inline constexpr std::size_t kEmptyStoredBlockBytes = 5;
void writeEmptyStoredBlock(BitWriter& bits);

// An empty last block (fixed codes, just the end of block), then zeros to the byte boundary.
void writeEmptyLastBlock(BitWriter& bits);

}  // namespace qv::imaging::deflate
