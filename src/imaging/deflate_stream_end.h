// Where a raw deflate stream's last block starts and where the stream ends, to the bit: what joining a stream made by
// a library that only writes whole streams to others needs (its last block's "last" flag cleared, and the next block
// written right after its end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qv::imaging::deflate {

struct StreamEnd {
    std::size_t lastBlockBit = 0;  // the bit that flags the last block
    std::size_t endBit = 0;        // the first bit after the stream
};

// Walks the stream's blocks, decoding their codes without writing what they stand for; empty when the stream is
// malformed or runs past `size` bytes.
std::optional<StreamEnd> findStreamEnd(const std::uint8_t* stream, std::size_t size);

}  // namespace qv::imaging::deflate
