#include "imaging/deflate_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv::imaging::deflate {
namespace {

constexpr unsigned kMaxCodeLengthBits = 7;
constexpr unsigned kRepeatZeroShort = 17;  // 3 to 10 zero lengths, 3 extra bits
constexpr unsigned kRepeatZeroLong = 18;   // 11 to 138 zero lengths, 7 extra bits

std::uint32_t reversed(std::uint32_t code, unsigned length) {
    std::uint32_t out = 0;
    for (unsigned bit = 0; bit < length; ++bit) out |= ((code >> bit) & 1U) << (length - 1 - bit);
    return out;
}

// Code lengths of a Huffman code for the used symbols (counts > 0), however long.
std::vector<std::uint8_t> huffmanLengths(const std::vector<std::size_t>& counts) {
    struct Node {
        std::size_t weight;
        int parent;
    };
    std::vector<int> leaves;
    for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
        if (counts[symbol] > 0) leaves.push_back(static_cast<int>(symbol));
    }
    std::sort(leaves.begin(), leaves.end(), [&](int a, int b) { return counts[a] < counts[b]; });
    // Two queues: the leaves by weight, and the joined nodes, which are made in order of weight.
    std::vector<Node> nodes;
    for (const int leaf : leaves) nodes.push_back({counts[leaf], -1});
    std::size_t nextLeaf = 0, nextJoined = leaves.size();
    const auto takeLightest = [&] {
        const bool leafFirst = nextLeaf < leaves.size() &&
                               (nextJoined == nodes.size() || nodes[nextLeaf].weight <= nodes[nextJoined].weight);
        return static_cast<int>(leafFirst ? nextLeaf++ : nextJoined++);
    };
    for (std::size_t joins = 1; joins < leaves.size(); ++joins) {
        const int a = takeLightest(), b = takeLightest();
        nodes.push_back({nodes[a].weight + nodes[b].weight, -1});
        nodes[a].parent = nodes[b].parent = static_cast<int>(nodes.size() - 1);
    }
    // Depths from the root down: a parent always comes after its children.
    std::vector<std::uint8_t> depth(nodes.size(), 0);
    for (std::size_t i = nodes.size(); i-- > 0;) {
        if (nodes[i].parent >= 0) depth[i] = static_cast<std::uint8_t>(depth[nodes[i].parent] + 1);
    }
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    for (std::size_t i = 0; i < leaves.size(); ++i) lengths[leaves[i]] = depth[i];
    return lengths;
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

}  // namespace

Code::Code(std::vector<std::uint8_t> symbolLengths) : lengths(std::move(symbolLengths)), codes(lengths.size()) {
    // Shorter codes first, and in symbol order within a length.
    std::array<std::uint32_t, kMaxCodeBits + 1> lengthCount{}, next{};
    for (const auto length : lengths) ++lengthCount[length];
    lengthCount[0] = 0;
    for (std::size_t bits = 1; bits < next.size(); ++bits) next[bits] = (next[bits - 1] + lengthCount[bits - 1]) << 1;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != 0) codes[symbol] = reversed(next[lengths[symbol]]++, lengths[symbol]);
    }
}

const Code& oneBitDistanceCodes() {
    static const Code code(std::vector<std::uint8_t>(2, 1));
    return code;
}

std::vector<std::uint8_t> limitedCodeLengths(const std::vector<std::size_t>& counts, unsigned maxBits) {
    std::vector<std::size_t> evened = counts;
    // Unused symbols made used until two are: then at least two codes of one bit.
    auto used = std::count_if(evened.begin(), evened.end(), [](std::size_t count) { return count > 0; });
    for (std::size_t& count : evened) {
        if (used >= 2) break;
        if (count == 0) {
            count = 1;
            ++used;
        }
    }
    for (;;) {
        auto lengths = huffmanLengths(evened);
        if (*std::max_element(lengths.begin(), lengths.end()) <= maxBits) return lengths;
        // Halving the counts (a used symbol stays used) flattens the tree; a few rounds at most.
        for (std::size_t& count : evened) {
            if (count > 0) count = (count >> 1) | 1;
        }
    }
}

void writeDynamicHeader(BitWriter& bits, bool last, const Code& literals, const Code& distances) {
    std::vector<std::uint8_t> lengths = literals.lengths;
    lengths.insert(lengths.end(), distances.lengths.begin(), distances.lengths.end());
    const auto symbols = codeLengthSymbols(lengths);
    std::vector<std::size_t> counts(kCodeLengthOrder.size(), 0);
    for (const auto& s : symbols) ++counts[s.symbol];
    const Code codeLengths(limitedCodeLengths(counts, kMaxCodeLengthBits));
    std::size_t sent = kCodeLengthOrder.size();
    while (sent > 4 && codeLengths.lengths[kCodeLengthOrder[sent - 1]] == 0) --sent;

    bits.put(last ? 1 : 0, 1);
    bits.put(2, 2);  // codes of its own
    bits.put(static_cast<std::uint32_t>(literals.lengths.size() - 257), 5);
    bits.put(static_cast<std::uint32_t>(distances.lengths.size() - 1), 5);
    bits.put(static_cast<std::uint32_t>(sent - 4), 4);
    for (std::size_t i = 0; i < sent; ++i) bits.put(codeLengths.lengths[kCodeLengthOrder[i]], 3);
    for (const auto& s : symbols) {
        codeLengths.write(bits, s.symbol);
        bits.put(s.extra, codeLengthExtraBits(s.symbol));
    }
}

void writeStoredBlock(BitWriter& bits, bool last, const std::uint8_t* bytes, std::size_t size) {
    bits.put(last ? 1 : 0, 3);  // the last flag, then type 0: stored
    bits.alignToByte();
    bits.put(static_cast<std::uint32_t>(size), 16);  // its length, then that length's complement
    bits.put(static_cast<std::uint32_t>(~size & 0xFFFF), 16);
    for (std::size_t i = 0; i < size; ++i) bits.put(bytes[i], 8);
}

}  // namespace qv::imaging::deflate
