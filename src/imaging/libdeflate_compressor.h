// A libdeflate compressor owned like any other object.
#pragma once

#include <libdeflate.h>

#include <memory>

namespace qv::imaging {

struct LibdeflateCompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
using LibdeflateCompressor = std::unique_ptr<libdeflate_compressor, LibdeflateCompressorFree>;

// Null when the system has no memory for it.
inline LibdeflateCompressor makeLibdeflateCompressor(int level) {
    return LibdeflateCompressor(libdeflate_alloc_compressor(level));
}

}  // namespace qv::imaging
