// Rows that repeat the row above, written as one deflate block without searching: in "up"-filtered form each is the
// type byte 2 and zeros, which a general compressor scans byte by byte to find what is known in advance.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::imaging {

// The most bytes writeRepeatedRowsBlock writes for count rows of filteredRowBytes bytes (type byte included).
std::size_t repeatedRowsBlockBound(std::size_t filteredRowBytes, std::size_t count);

// Writes count rows of filteredRowBytes bytes (2, then zeros) as a deflate block that is not the last of its stream,
// followed by an empty stored block so that the stream goes on at a byte boundary; returns the bytes written. The
// block refers to nothing before it. filteredRowBytes is at least 2.
std::size_t writeRepeatedRowsBlock(std::size_t filteredRowBytes, std::size_t count, std::uint8_t* out);

}  // namespace qv::imaging
