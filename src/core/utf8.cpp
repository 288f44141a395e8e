#include "core/utf8.h"

namespace qv::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct SequenceShape {
    std::size_t length;        // bytes of the whole sequence; 0 when the byte cannot start one
    unsigned char secondLow;   // the second byte's range, narrower than 80..BF after some leads
    unsigned char secondHigh;  // (no overlong forms, no surrogates, nothing above U+10FFFF)
};

SequenceShape shapeOf(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// Bytes of the well-formed prefix of the sequence that starts at `at`: the whole sequence when it is complete.
std::size_t validPrefix(std::string_view text, std::size_t at, const SequenceShape& shape) {
    std::size_t taken = 1;
    while (taken < shape.length && at + taken < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at + taken]);
        const bool fits = taken == 1 ? byte >= shape.secondLow && byte <= shape.secondHigh : (byte & 0xC0) == 0x80;
        if (!fits) break;
        ++taken;
    }
    return taken;
}

}  // namespace

std::string repair(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            repaired += static_cast<char>(lead);
            ++at;
            continue;
        }
        const SequenceShape shape = shapeOf(lead);
        if (shape.length == 0) {
            repaired += kReplacement;
            ++at;
            continue;
        }
        const std::size_t taken = validPrefix(text, at, shape);
        if (taken == shape.length) {
            repaired.append(text.substr(at, taken));
        } else {
            repaired += kReplacement;
        }
        at += taken;
    }
    return repaired;
}

}  // namespace qv::utf8
