// The store's time texts as read back from a database file that anything may have written: a text either reads as a
// time that writes back to a text reading as the same time, or as nothing.
#include "core/time_text.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto time = qv::parseStoreTime(qv::fuzz::asText(data, size));
    if (!time) return 0;
    const std::string written = qv::formatStoreTime(*time);
    qv::fuzz::require(qv::parseStoreTime(written) == time, "a written time reads back as itself");
    qv::fuzz::require(!qv::formatRfc3339(time).empty(), "every time has an RFC 3339 form");
    return 0;
}
