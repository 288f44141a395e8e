// The PNG writer's own deflate stream, written bit by bit: whatever bytes it is given, zlib inflates the stream to
// exactly those bytes. A wrong code or block would lose a screenshot without a word.
#include "imaging/filtered_deflate.h"

#include <algorithm>

#include "fuzz/fuzz_input.h"
#include "imaging/inflate_raw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::imaging::Scratch scratch;
    const auto stream = qv::imaging::deflateFiltered(data, size, scratch);
    qv::fuzz::require(stream.ok(), "the input is deflated");
    const auto inflated = qv::test::inflateRaw(*stream, size);
    qv::fuzz::require(inflated.has_value(), "the stream is whole and ends where its bytes do");
    qv::fuzz::require(inflated->size() == size && std::equal(data, data + size, inflated->begin()),
                      "the stream inflates to its input");
    return 0;
}
