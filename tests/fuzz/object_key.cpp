// Object keys built from the session's UUIDs (texts the page and the servers supply) and their URL paths: the path
// must carry exactly the key's bytes, in characters a URL path may hold, and must not climb out of the bucket when a
// client or server removes dot segments. Input: eight bytes of clock (also the row id), then the three UUIDs and the
// device UUID separated by newlines.
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>

#include "fuzz/fuzz_input.h"
#include "sync/aws_service.h"
#include "sync/screenshot_key.h"

namespace {

std::optional<std::string> percentDecoded(std::string_view path) {
    std::string bytes;
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (path[at] != '%') {
            bytes += path[at];
            continue;
        }
        unsigned value = 0;
        if (at + 3 > path.size() || std::from_chars(&path[at + 1], &path[at + 3], value, 16).ptr != &path[at + 3]) {
            return std::nullopt;
        }
        bytes += static_cast<char>(value);
        at += 2;
    }
    return bytes;
}

bool isPathCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("-._~%/", c) != nullptr;
}

bool hasDotSegment(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const auto segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment == "." || segment == "..") return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

// The next newline-separated field of the input.
std::string takeField(std::string_view& rest) {
    const auto end = rest.find('\n');
    std::string field(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int64_t nanoseconds = 0;
    if (size < sizeof nanoseconds) return 0;
    std::memcpy(&nanoseconds, data, sizeof nanoseconds);
    std::string_view rest = qv::fuzz::asText(data + sizeof nanoseconds, size - sizeof nanoseconds);
    const std::string company = takeField(rest), branch = takeField(rest), employee = takeField(rest);

    const std::chrono::system_clock::time_point captured{std::chrono::nanoseconds(nanoseconds)};
    const std::string key = qv::sync::GenerateScreenshotKey({.companyUUID = company,
                                                             .branchUUID = branch,
                                                             .employeeUUID = employee,
                                                             .deviceUUID = takeField(rest),
                                                             .rowId = nanoseconds,
                                                             .screen = 0,
                                                             .capturedAt = captured});
    qv::fuzz::require(key.starts_with("screenshot/" + company + "/" + branch + "/" + employee + "/"),
                      "the key starts with the UUIDs in order");
    qv::fuzz::require(key.ends_with(".png"), "the key names a PNG file");

    const std::string path = qv::sync::encodeKeyPath(key);
    for (const char c : path) qv::fuzz::require(isPathCharacter(c), "the path holds only unreserved characters");
    qv::fuzz::require(percentDecoded(path) == key, "the path decodes to the key");
    qv::fuzz::require(!hasDotSegment(path), "the path has no dot segment");
    return 0;
}
