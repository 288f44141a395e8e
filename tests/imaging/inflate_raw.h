// zlib as the independent reader of raw deflate streams that the encoder's pieces write.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::test {

// The bytes a raw deflate stream stands for; empty when zlib rejects it or it does not end where its bytes do.
inline std::optional<std::vector<std::uint8_t>> inflateRaw(std::span<const std::uint8_t> stream,
                                                           std::size_t expectedBytes) {
    z_stream inflater{};
    if (inflateInit2(&inflater, -15) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> out(expectedBytes + 64);
    inflater.next_in = const_cast<std::uint8_t*>(stream.data());
    inflater.avail_in = static_cast<uInt>(stream.size());
    inflater.next_out = out.data();
    inflater.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&inflater, Z_FINISH);
    out.resize(inflater.total_out);
    const bool whole = inflater.avail_in == 0;
    inflateEnd(&inflater);
    if (status != Z_STREAM_END || !whole) return std::nullopt;
    return out;
}

}  // namespace qv::test
