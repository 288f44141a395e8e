// A foreground window's title as the platform reads it: repaired to valid UTF-8, cut to the Windows title buffer's
// length in UTF-16 code units, then split into application and document. The first byte chooses the length limit.
#include "core/utf8.h"
#include "fuzz/fuzz_input.h"
#include "monitor/parse_title.h"
#include "platform/utf16_limit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t units = data[0] * std::size_t{4};
    const std::string raw = qv::utf8::repair(qv::fuzz::asText(data + 1, size - 1));
    qv::fuzz::require(qv::utf8::repair(raw) == raw, "repaired text is valid UTF-8");

    const std::string title = qv::platform::cutToUtf16Units(raw, units);
    qv::fuzz::require(raw.starts_with(title), "the cut title is a prefix of the title");
    qv::fuzz::require(qv::utf8::repair(title) == title, "the cut splits no character");
    qv::fuzz::require(title.size() <= units * 3, "a code unit takes at most three bytes");
    qv::fuzz::require(qv::platform::cutToUtf16Units(title, units) == title, "cutting twice changes nothing");
    qv::fuzz::require(qv::platform::cutToUtf16Units(raw, units + 1).starts_with(title), "a longer limit keeps more");

    const auto parsed = qv::monitor::parseTitle(title);
    qv::fuzz::require(title.find(parsed.app) != std::string::npos, "the application is part of the title");
    qv::fuzz::require(title.find(parsed.detail) != std::string::npos, "the detail is part of the title");
    qv::fuzz::require(qv::utf8::repair(parsed.app + parsed.detail) == parsed.app + parsed.detail,
                      "trimming splits no character");
    return 0;
}
