// The .env grammar over arbitrary file contents: it either fails with a line's error or gives entries whose names
// can be set in the environment.
#include "core/env_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entries = qv::parseEnvText(qv::fuzz::asText(data, size));
    if (!entries) {
        qv::fuzz::require(entries.error().message().starts_with("line "), "a parse error names its line");
        return 0;
    }
    for (const auto& entry : *entries) {
        qv::fuzz::require(!entry.key.empty(), "a variable has a name");
        qv::fuzz::require(entry.key.find_first_of("= \t\r\n") == std::string::npos, "a name can be set by setenv");
    }
    return 0;
}
