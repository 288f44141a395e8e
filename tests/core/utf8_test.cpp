#include "core/utf8.h"

#include <gtest/gtest.h>

namespace qv::utf8 {
namespace {

constexpr const char* kFFFD = "\xEF\xBF\xBD";

TEST(RepairUtf8, KeepsValidTextAndReplacesEachMaximalIllFormedPart) {
    struct Case {
        std::string name, text, repaired;
    };
    const std::string r = kFFFD;
    for (const auto& c : std::vector<Case>{
             {"ASCII and NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
             {"every length", "é € 😀 \xF4\x8F\xBF\xBF", "é € 😀 \xF4\x8F\xBF\xBF"},
             {"ISO-8859-1 title",
              "R\xE9sum\xE9 - \xC9"
              "diteur",
              "R" + r + "sum" + r + " - " + r + "diteur"},
             {"lone continuation bytes", "\x80\xBF", r + r},
             {"bytes that never appear", "\xC0\xC1\xF5\xFF", r + r + r + r},
             {"overlong forms", "\xE0\x80\xAF \xF0\x80\x80\xAF", r + r + r + " " + r + r + r + r},
             {"surrogate", "\xED\xA0\x80", r + r + r},
             {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
             {"truncated at the end", "ok\xE2\x82", "ok" + r},
             {"truncated before ASCII", "\xF0\x9F\x98x", r + "x"},
             {"truncated before another lead", "\xE2\x82\xC3\xA9", r + "é"},
         }) {
        EXPECT_EQ(repair(c.text), c.repaired) << c.name;
        EXPECT_EQ(repair(repair(c.text)), repair(c.text)) << c.name << ": a repaired text stays as it is";
    }
}

}  // namespace
}  // namespace qv::utf8
