#include "imaging/filtered_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/deflate_blocks.h"

namespace qv::imaging {
namespace {

constexpr std::size_t kWindowBytes = std::size_t{1} << 15;
constexpr std::size_t kWindowMask = kWindowBytes - 1;
constexpr unsigned kMaxMatch = 258;
// zlib keeps this much ahead of a match's start and so never reaches back further than the window less this.
constexpr std::size_t kMaxDistance = kWindowBytes - (kMaxMatch + 3 + 1);
// In filtered rows a match shorter than this costs more bits than the bytes it stands for (Z_FILTERED's rule).
constexpr unsigned kMinMatch = 6;
// zlib's default level, but half its candidates per search (every candidate here shares six bytes, where most of
// zlib's share only three): at most this many, a quarter of them once the match in hand is good, no search after a
// match this long, and a search ends at a match this long.
constexpr unsigned kMaxChain = 64;
constexpr unsigned kGoodLength = 8;
constexpr unsigned kLazyLength = 16;
constexpr unsigned kNiceLength = 128;
// Symbols per block, as zlib's default memory level makes them.
constexpr std::size_t kBlockSymbols = (std::size_t{1} << 14) - 1;
constexpr unsigned kHashBits = 16;
// Positions closer to the end than this are not hashed: the hash reads eight bytes.
constexpr std::size_t kHashReadBytes = 8;
constexpr std::uint32_t kNoPosition = 0xFFFFFFFF;

constexpr unsigned kLiteralSymbols = 286, kDistanceSymbols = 30;

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint32_t hashSixBytes(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(((load64(p) << 16) * 0x9E3779B97F4A7C15ULL) >> (64 - kHashBits));
}

// The bytes a and b have in common from the start, up to limit.
unsigned commonLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
    unsigned length = 0;
    while (length + 8 <= limit) {
        const std::uint64_t difference = load64(a + length) ^ load64(b + length);
        if (difference != 0) return length + static_cast<unsigned>(std::countr_zero(difference) / 8);
        length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

// A literal (distance 0) or a copy.
struct Symbol {
    std::uint16_t lengthOrLiteral;
    std::uint16_t distance;
};

struct SymbolTables {
    std::array<std::uint8_t, kMaxMatch + 1> lengthSymbol{};  // minus 257
    std::array<std::uint16_t, kMaxMatch + 1> lengthBase{};
    std::array<std::uint8_t, 512> distanceSymbol{};  // distances 1-256 at d - 1, longer ones at 256 + ((d - 1) >> 7)
    std::array<std::uint32_t, 30> distanceBase{};

    SymbolTables() {
        for (unsigned symbol = 0; symbol < deflate::kLengthBase.size(); ++symbol) {
            // The last symbol stands for 258 alone.
            const unsigned end =
                symbol + 1 < deflate::kLengthBase.size() ? deflate::kLengthBase[symbol + 1] : kMaxMatch + 1;
            for (unsigned length = deflate::kLengthBase[symbol]; length < end; ++length) {
                lengthSymbol[length] = static_cast<std::uint8_t>(symbol);
                lengthBase[length] = static_cast<std::uint16_t>(deflate::kLengthBase[symbol]);
            }
        }
        std::uint32_t base = 1;
        for (unsigned symbol = 0; symbol < kDistanceSymbols; ++symbol) {
            distanceBase[symbol] = base;
            const std::uint32_t end = base + (1U << deflate::kDistanceExtraBits[symbol]);
            for (std::uint32_t distance = base; distance < end; ++distance) {
                if (distance <= 256) {
                    distanceSymbol[distance - 1] = static_cast<std::uint8_t>(symbol);
                } else {
                    distanceSymbol[256 + ((distance - 1) >> 7)] = static_cast<std::uint8_t>(symbol);
                }
            }
            base = end;
        }
    }
    unsigned distanceCode(unsigned distance) const {
        return distance <= 256 ? distanceSymbol[distance - 1] : distanceSymbol[256 + ((distance - 1) >> 7)];
    }
};

const SymbolTables& symbolTables() {
    static const SymbolTables tables;
    return tables;
}

class BlockWriter {
public:
    BlockWriter(const std::uint8_t* input, std::uint8_t* out) : input_(input), bits_(out) {}

    // The symbols standing for input[from, to) as one block: with codes of its own, or stored where that is shorter.
    void write(const std::vector<Symbol>& symbols, std::size_t from, std::size_t to, bool last) {
        const SymbolTables& tables = symbolTables();
        std::vector<std::size_t> literalCounts(kLiteralSymbols, 0), distanceCounts(kDistanceSymbols, 0);
        for (const Symbol& symbol : symbols) {
            if (symbol.distance == 0) {
                ++literalCounts[symbol.lengthOrLiteral];
            } else {
                ++literalCounts[deflate::kFirstLengthSymbol + tables.lengthSymbol[symbol.lengthOrLiteral]];
                ++distanceCounts[tables.distanceCode(symbol.distance)];
            }
        }
        ++literalCounts[deflate::kEndOfBlock];
        const deflate::Code literals(deflate::limitedCodeLengths(literalCounts, deflate::kMaxCodeBits));
        const deflate::Code distances(deflate::limitedCodeLengths(distanceCounts, deflate::kMaxCodeBits));
        const deflate::BitWriter before = bits_;
        deflate::writeDynamicHeader(bits_, last, literals, distances);
        for (const Symbol& symbol : symbols) {
            if (symbol.distance == 0) {
                literals.write(bits_, symbol.lengthOrLiteral);
                continue;
            }
            const unsigned lengthSymbol = tables.lengthSymbol[symbol.lengthOrLiteral];
            literals.write(bits_, deflate::kFirstLengthSymbol + lengthSymbol);
            bits_.put(symbol.lengthOrLiteral - tables.lengthBase[symbol.lengthOrLiteral],
                      deflate::kLengthExtraBits[lengthSymbol]);
            const unsigned distanceSymbol = tables.distanceCode(symbol.distance);
            distances.write(bits_, distanceSymbol);
            bits_.put(symbol.distance - tables.distanceBase[distanceSymbol],
                      deflate::kDistanceExtraBits[distanceSymbol]);
        }
        literals.write(bits_, deflate::kEndOfBlock);
        if (bits_.bitsWritten() - before.bitsWritten() > storedBits(to - from)) {
            bits_ = before;
            writeStored(from, to, last);
        }
    }

    std::size_t finish() {
        bits_.alignToByte();
        return bits_.written();
    }

private:
    // A stored block's bits at most: per piece of 64 KiB the 3 header bits, the padding and the 4 length bytes.
    static std::size_t storedBits(std::size_t bytes) {
        const std::size_t pieces =
            std::max<std::size_t>(1, (bytes + deflate::kStoredBlockMaxBytes - 1) / deflate::kStoredBlockMaxBytes);
        return pieces * (3 + 7 + 32) + 8 * bytes;
    }

    void writeStored(std::size_t from, std::size_t to, bool last) {
        do {
            const std::size_t bytes = std::min(deflate::kStoredBlockMaxBytes, to - from);
            deflate::writeStoredBlock(bits_, last && from + bytes == to, input_ + from, bytes);
            from += bytes;
        } while (from < to);
    }

    const std::uint8_t* input_;
    deflate::BitWriter bits_;
};

class Matcher {
public:
    Matcher(const std::uint8_t* input, std::size_t size)
        : input_(input), size_(size), head_(std::size_t{1} << kHashBits, kNoPosition), previous_(kWindowBytes) {}

    // Enters the position into its hash chain.
    void insert(std::size_t position) {
        if (position + kHashReadBytes > size_) return;
        const std::uint32_t hash = hashSixBytes(input_ + position);
        previous_[position & kWindowMask] = head_[hash];
        head_[hash] = static_cast<std::uint32_t>(position);
    }

    // The longest match for the position (already inserted) longer than `atLeast`, searched as zlib does; its length
    // stays `atLeast` when there is none.
    struct Match {
        unsigned length;
        unsigned distance;
    };
    Match longest(std::size_t position, unsigned atLeast) const {
        Match best{atLeast, 0};
        if (position + kHashReadBytes > size_) return best;
        const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, size_ - position));
        const unsigned nice = std::min(kNiceLength, limit);
        const std::size_t lowest = position > kMaxDistance ? position - kMaxDistance : 0;
        unsigned chain = atLeast >= kGoodLength ? kMaxChain / 4 : kMaxChain;
        const std::uint8_t* const here = input_ + position;
        for (std::uint32_t candidate = previous_[position & kWindowMask];
             candidate != kNoPosition && candidate >= lowest && candidate < position && chain-- > 0;
             candidate = previous_[candidate & kWindowMask]) {
            const std::uint8_t* there = input_ + candidate;
            if (best.length >= limit || there[best.length] != here[best.length]) continue;
            const unsigned length = commonLength(here, there, limit);
            if (length > best.length) {
                best = {length, static_cast<unsigned>(position - candidate)};
                if (length >= nice) break;
            }
        }
        return best;
    }

private:
    const std::uint8_t* input_;
    std::size_t size_;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> previous_;
};

}  // namespace

Result<std::span<const std::uint8_t>> deflateFiltered(const std::uint8_t* input, std::size_t size, Scratch& into) {
    // A block is written with its codes before it is weighed against a stored one: room for a code of nine bits
    // (and a little) per byte, which no block's own codes exceed.
    const std::size_t bound = size + size / 4 + 1024;
    std::uint8_t* out = into.reserve(bound);
    if (out == nullptr) return Error("png encode: out of memory");
    BlockWriter blocks(input, out);
    Matcher matcher(input, size);
    std::vector<Symbol> symbols;
    symbols.reserve(kBlockSymbols);
    std::size_t blockStart = 0;
    const auto add = [&](Symbol symbol, std::size_t endOfSymbol) {
        symbols.push_back(symbol);
        if (symbols.size() < kBlockSymbols) return;
        blocks.write(symbols, blockStart, endOfSymbol, false);
        symbols.clear();
        blockStart = endOfSymbol;
    };
    // zlib's lazy evaluation: a match is taken only when the next position has no longer one.
    unsigned pendingLength = kMinMatch - 1, pendingDistance = 0;
    bool pendingLiteral = false;
    std::size_t position = 0;
    while (position < size) {
        matcher.insert(position);
        Matcher::Match match{kMinMatch - 1, 0};
        if (pendingLength < kLazyLength) match = matcher.longest(position, std::max(pendingLength, kMinMatch - 1));
        if (match.distance == 0) match.length = kMinMatch - 1;
        if (pendingLength >= kMinMatch && match.length <= pendingLength) {
            const std::size_t start = position - 1;
            add({static_cast<std::uint16_t>(pendingLength), static_cast<std::uint16_t>(pendingDistance)},
                start + pendingLength);
            for (std::size_t at = position + 1; at < start + pendingLength; ++at) matcher.insert(at);
            position = start + pendingLength;
            pendingLiteral = false;
            pendingLength = kMinMatch - 1;
            continue;
        }
        if (pendingLiteral) add({input[position - 1], 0}, position);
        pendingLiteral = true;
        pendingLength = match.length;
        pendingDistance = match.distance;
        ++position;
    }
    if (pendingLiteral) symbols.push_back({input[size - 1], 0});
    blocks.write(symbols, blockStart, size, true);
    return std::span<const std::uint8_t>(out, blocks.finish());
}

}  // namespace qv::imaging
