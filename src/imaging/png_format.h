// What the PNG writer and the readers share of the file format: the signature, the colour types of 8-bit
// screenshots, the big-endian numbers of chunk lengths and the header, and how far image data can inflate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::imaging::png {

inline constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
inline constexpr std::uint8_t kColourTypeRgb = 2;
inline constexpr std::uint8_t kColourTypeRgba = 6;
// Header, chunk type, chunk data, CRC: the sizes that frame every chunk's data.
inline constexpr std::size_t kChunkLengthBytes = 4;
inline constexpr std::size_t kChunkTypeBytes = 4;
inline constexpr std::size_t kChunkCrcBytes = 4;
inline constexpr std::size_t kHeaderDataBytes = 13;

// Deflate expands data at most this many times (a 258-byte copy in two bits): an image larger than its compressed
// data times this cannot come out of it, whatever the header declares, and is refused before anything is allocated.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;

inline bool canInflateTo(std::uint64_t compressedBytes, std::uint64_t inflatedBytes) {
    return inflatedBytes <= compressedBytes * kMaxInflateRatio;
}

inline void putBigEndian(std::uint8_t* to, std::uint32_t value) {
    to[0] = static_cast<std::uint8_t>(value >> 24);
    to[1] = static_cast<std::uint8_t>(value >> 16);
    to[2] = static_cast<std::uint8_t>(value >> 8);
    to[3] = static_cast<std::uint8_t>(value);
}

inline std::uint32_t readBigEndian(const std::uint8_t* from) {
    return std::uint32_t{from[0]} << 24 | std::uint32_t{from[1]} << 16 | std::uint32_t{from[2]} << 8 | from[3];
}

}  // namespace qv::imaging::png
