#include "core/bounded_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv::json {
namespace {

using ::testing::HasSubstr;

std::string nested(std::size_t depth, char open, char close, std::string_view inner = "") {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
        if (open == '{') text += "\"k\":";
    }
    text += inner.empty() ? (open == '{' ? "{}" : "[]") : std::string(inner);
    text.append(depth, close);
    return text;
}

TEST(ParseBounded, AcceptsNestingUpToTheLimitAndRefusesDeeper) {
    for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
        // `nested(n)` holds n + 1 containers.
        EXPECT_TRUE(parseBounded<nlohmann::json>(nested(kMaxNesting - 1, open, close))) << open;
        for (const std::size_t depth : {std::size_t(kMaxNesting), std::size_t(100'000)}) {
            const auto parsed = parseBounded<nlohmann::ordered_json>(nested(depth, open, close));
            ASSERT_FALSE(parsed) << open << depth;
            EXPECT_EQ(parsed.error().message(), "JSON nested deeper than 512 levels");
        }
    }
    // Deep but unbalanced: the limit is reached before the syntax error.
    EXPECT_FALSE(parseBounded<nlohmann::json>(std::string(200'000, '[')));
}

TEST(ParseBounded, ReportsSyntaxErrorsWithoutTheLibrarysTag) {
    const auto parsed = parseBounded<nlohmann::json>("{\"a\": tru}");
    ASSERT_FALSE(parsed);
    EXPECT_THAT(parsed.error().message(),
                ::testing::StartsWith("parse error at line 1, column 10: syntax error while parsing value"));
    EXPECT_FALSE(parseBounded<nlohmann::json>("{} trailing"));
    EXPECT_THAT(parseBounded<nlohmann::json>("\"caf\xE9\"").error().message(), HasSubstr("invalid string"));
}

TEST(ParseBounded, KeepsOrTurnsNumbersAsAsked) {
    const auto kept = parseBounded<nlohmann::json>(R"([3, 9007199254740993])");
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)[1].get<std::int64_t>(), 9007199254740993);
    const auto doubles = parseBounded<nlohmann::json>(R"({"n": [3]})", Numbers::AsDoubles);
    ASSERT_TRUE(doubles);
    EXPECT_TRUE((*doubles)["n"][0].is_number_float());
}

TEST(ParseBounded, BuildsLargeValuesOfEveryShapeWhole) {
    // Siblings at the deepest level allowed (the outer array, the objects, the innermost array and object), closed
    // and reopened: the depth counts the open containers only.
    std::string siblings = "[";
    for (int i = 0; i < 1000; ++i) {
        if (i) siblings += ',';
        siblings += nested(kMaxNesting - 3, '{', '}', "[1, {\"x\": null}]");
    }
    siblings += "]";
    const auto deep = parseBounded<nlohmann::json>(siblings, Numbers::AsDoubles);
    ASSERT_TRUE(deep) << deep.error().message();
    ASSERT_EQ(deep->size(), 1000u);
    const nlohmann::json* innermost = &(*deep)[999];
    for (std::size_t i = 0; i < kMaxNesting - 3; ++i) innermost = &(*innermost)["k"];
    EXPECT_EQ(*innermost, nlohmann::json::parse(R"([1.0, {"x": null}])"));
    EXPECT_TRUE((*innermost)[0].is_number_float());
    EXPECT_FALSE(parseBounded<nlohmann::json>("[{}," + nested(kMaxNesting - 2, '{', '}', "[1, {}]") + "]"))
        << "one level more is refused";

    std::string objects = "[";
    for (int i = 0; i < 200'000; ++i) objects += i ? ",{\"a\":{}}" : "{\"a\":{}}";
    objects += "]";
    const auto many = parseBounded<nlohmann::ordered_json>(objects);
    ASSERT_TRUE(many) << many.error().message();
    EXPECT_EQ(many->size(), 200'000u);
    EXPECT_EQ(many->back(), nlohmann::ordered_json::parse(R"({"a":{}})"));
}

TEST(ParseLeadingBounded, TakesTheFirstValueUnderTheSameLimit) {
    const auto first = parseLeadingBounded<nlohmann::json>(R"({"ip": "1.2.3.4"} and more)");
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["ip"], "1.2.3.4");
    EXPECT_FALSE(parseLeadingBounded<nlohmann::json>(nested(100'000, '[', ']')));
    EXPECT_FALSE(parseLeadingBounded<nlohmann::json>(""));
}

TEST(EncodeRepaired, WritesInvalidUtf8InTextsAndKeysAsReplacementCharacters) {
    const nlohmann::ordered_json value = {{std::string("k\xFF"), std::string("caf\xE9")}};
    const std::string text = encodeRepaired(value);
    EXPECT_EQ(text, "{\"k\xEF\xBF\xBD\":\"caf\xEF\xBF\xBD\"}");
    EXPECT_TRUE(parseBounded<nlohmann::json>(text)) << "the output is valid JSON";
}

}  // namespace
}  // namespace qv::json
