#include "imaging/deflate_stream_end.h"

#include <algorithm>
#include <vector>

#include "imaging/deflate_blocks.h"

namespace qv::imaging::deflate {
namespace {

class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(8 * size) {}

    // The next `count` bits (at most 24) without taking them; bits past the end read as zeros.
    std::uint32_t peek(unsigned count) const {
        std::uint32_t value = 0;
        const std::size_t byte = at_ / 8;
        for (std::size_t i = 0; i < 4 && 8 * (byte + i) < bits_; ++i) {
            value |= std::uint32_t{data_[byte + i]} << (8 * i);
        }
        return (value >> (at_ % 8)) & ((1U << count) - 1);
    }
    void skip(std::size_t count) { at_ += count; }
    std::uint32_t take(unsigned count) {
        const std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    void alignToByte() { at_ = (at_ + 7) / 8 * 8; }
    std::size_t at() const { return at_; }
    bool overrun() const { return at_ > bits_; }

private:
    const std::uint8_t* data_;
    std::size_t bits_;
    std::size_t at_ = 0;
};

// A prefix code as a table indexed by the next maxBits bits of the stream (in stream order): each entry holds the
// symbol and its code length; length 0 marks bits that start no code.
class Decoder {
public:
    explicit Decoder(const std::vector<std::uint8_t>& lengths) {
        for (const auto length : lengths) maxBits_ = std::max<unsigned>(maxBits_, length);
        table_.assign(std::size_t{1} << maxBits_, Entry{});
        const Code code(lengths);
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            const unsigned length = lengths[symbol];
            if (length == 0) continue;
            for (std::size_t index = code.codes[symbol]; index < table_.size(); index += std::size_t{1} << length) {
                table_[index] = {static_cast<std::uint16_t>(symbol), static_cast<std::uint8_t>(length)};
            }
        }
    }

    // The next symbol, or none where the bits start no code.
    std::optional<unsigned> read(BitReader& bits) const {
        const Entry entry = table_[bits.peek(maxBits_)];
        if (entry.length == 0) return std::nullopt;
        bits.skip(entry.length);
        return entry.symbol;
    }

private:
    struct Entry {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;
    };
    unsigned maxBits_ = 0;
    std::vector<Entry> table_;
};

std::vector<std::uint8_t> fixedLiteralLengths() {
    std::vector<std::uint8_t> lengths(288, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    return lengths;
}

// The two codes of a block with codes of its own, read from its header; none when the header is malformed.
std::optional<std::pair<Decoder, Decoder>> readDynamicCodes(BitReader& bits) {
    const unsigned literalCount = bits.take(5) + 257;
    const unsigned distanceCount = bits.take(5) + 1;
    const unsigned codeLengthCount = bits.take(4) + 4;
    std::vector<std::uint8_t> codeLengthLengths(kCodeLengthOrder.size(), 0);
    for (unsigned i = 0; i < codeLengthCount; ++i) codeLengthLengths[kCodeLengthOrder[i]] = bits.take(3);
    const Decoder codeLengths(codeLengthLengths);
    std::vector<std::uint8_t> lengths;
    while (lengths.size() < literalCount + distanceCount) {
        const auto symbol = codeLengths.read(bits);
        if (!symbol || bits.overrun()) return std::nullopt;
        if (*symbol < 16) {
            lengths.push_back(static_cast<std::uint8_t>(*symbol));
            continue;
        }
        if (*symbol == 16 && lengths.empty()) return std::nullopt;
        const std::uint8_t repeated = *symbol == 16 ? lengths.back() : 0;
        const unsigned times = *symbol == 16 ? 3 + bits.take(2) : *symbol == 17 ? 3 + bits.take(3) : 11 + bits.take(7);
        lengths.insert(lengths.end(), times, repeated);
    }
    if (lengths.size() != literalCount + distanceCount) return std::nullopt;
    const std::vector<std::uint8_t> literals(lengths.begin(), lengths.begin() + literalCount);
    const std::vector<std::uint8_t> distances(lengths.begin() + literalCount, lengths.end());
    return std::pair{Decoder(literals), Decoder(distances)};
}

// Skips a block's symbols up to and including its end; false when they are malformed.
bool skipSymbols(BitReader& bits, const Decoder& literals, const Decoder& distances) {
    for (;;) {
        const auto symbol = literals.read(bits);
        if (!symbol || bits.overrun()) return false;
        if (*symbol < kEndOfBlock) continue;
        if (*symbol == kEndOfBlock) return true;
        if (*symbol - kFirstLengthSymbol >= kLengthExtraBits.size()) return false;
        bits.skip(kLengthExtraBits[*symbol - kFirstLengthSymbol]);
        const auto distance = distances.read(bits);
        if (!distance || *distance >= kDistanceExtraBits.size()) return false;
        bits.skip(kDistanceExtraBits[*distance]);
    }
}

}  // namespace

std::optional<StreamEnd> findStreamEnd(const std::uint8_t* stream, std::size_t size) {
    BitReader bits(stream, size);
    static const Decoder fixedLiterals(fixedLiteralLengths());
    static const Decoder fixedDistances(std::vector<std::uint8_t>(32, 5));
    for (;;) {
        const std::size_t blockStart = bits.at();
        const bool last = bits.take(1) == 1;
        switch (bits.take(2)) {
            case 0: {  // stored: aligned, its length, that length's complement, the bytes
                bits.alignToByte();
                const std::uint32_t length = bits.take(16);
                if ((bits.take(16) ^ 0xFFFF) != length) return std::nullopt;
                bits.skip(8 * std::size_t{length});
                break;
            }
            case 1:
                if (!skipSymbols(bits, fixedLiterals, fixedDistances)) return std::nullopt;
                break;
            case 2: {
                const auto codes = readDynamicCodes(bits);
                if (!codes || !skipSymbols(bits, codes->first, codes->second)) return std::nullopt;
                break;
            }
            default:
                return std::nullopt;
        }
        if (bits.overrun()) return std::nullopt;
        if (last) return StreamEnd{blockStart, bits.at()};
    }
}

}  // namespace qv::imaging::deflate
