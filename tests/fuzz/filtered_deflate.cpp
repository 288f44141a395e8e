// The PNG writer's own deflate stream, written bit by bit: whatever bytes it is given, zlib inflates the stream to
// exactly those bytes. A wrong code or block would lose a screenshot without a word.
#include "imaging/filtered_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::imaging::Scratch scratch;
    const auto stream = qv::imaging::deflateFiltered(data, size, scratch);
    qv::fuzz::require(stream.ok(), "the input is deflated");
    std::vector<std::uint8_t> inflated(size + 1);
    uLongf inflatedSize = inflated.size();
    z_stream inflater{};
    inflateInit2(&inflater, -15);
    inflater.next_in = const_cast<std::uint8_t*>(stream->data());
    inflater.avail_in = static_cast<uInt>(stream->size());
    inflater.next_out = inflated.data();
    inflater.avail_out = static_cast<uInt>(inflatedSize);
    const int status = inflate(&inflater, Z_FINISH);
    const bool wholeStreamRead = inflater.avail_in == 0;
    inflatedSize = inflater.total_out;
    inflateEnd(&inflater);
    qv::fuzz::require(status == Z_STREAM_END && wholeStreamRead, "the stream is whole and ends where its bytes do");
    qv::fuzz::require(inflatedSize == size && std::equal(data, data + size, inflated.begin()),
                      "the stream inflates to its input");
    return 0;
}
