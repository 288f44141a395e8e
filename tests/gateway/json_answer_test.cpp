#include "gateway/json_answer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv::http {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ParseObject, HoldsEveryNumberAsADouble) {
    auto parsed = parseObject(R"({"count": 3, "nested": {"list": [1, -2, 2.5]}, "big": 9007199254740993})");
    ASSERT_TRUE(parsed) << parsed.error().message();
    for (const auto* number : {&(*parsed)["count"], &(*parsed)["nested"]["list"][0], &(*parsed)["nested"]["list"][1],
                               &(*parsed)["nested"]["list"][2], &(*parsed)["big"]}) {
        EXPECT_TRUE(number->is_number_float()) << number->dump();
    }
    EXPECT_EQ((*parsed)["count"].get<double>(), 3.0);
    // Precision beyond a double's is lost on the way through, as for every number.
    EXPECT_EQ((*parsed)["big"].get<double>(), 9007199254740992.0);
}

TEST(ParseObject, AcceptsObjectsAndNullOnly) {
    struct Case {
        std::string body;
        std::string error;  // empty: accepted
    };
    for (const auto& c : std::vector<Case>{
             {R"({"b":1,"a":2})", ""},
             {"null", ""},
             {" {} \n", ""},
             {"[1,2]", "cannot unmarshal array into an object"},
             {R"("text")", "cannot unmarshal string into an object"},
             {"42", "cannot unmarshal number into an object"},
             {"<html>Bad Gateway</html>", "parse error at line 1, column 1"},
             {"", "parse error"},
             {R"({"a":1} trailing)", "parse error"},
         }) {
        auto parsed = parseObject(c.body);
        if (c.error.empty()) {
            EXPECT_TRUE(parsed) << c.body << ": " << parsed.error().message();
        } else {
            ASSERT_FALSE(parsed) << c.body;
            EXPECT_THAT(parsed.error().message(), StartsWith(c.error)) << c.body;
        }
    }
}

TEST(EncodeJson, WritesCompactTextWithSortedKeys) {
    const nlohmann::json value = {{"zeta", 1}, {"alpha", {{"y", true}, {"x", nullptr}}}};
    EXPECT_EQ(encodeJson(value), R"({"alpha":{"x":null,"y":true},"zeta":1})");
}

TEST(EncodeJson, ReplacesInvalidUtf8InsteadOfFailing) {
    EXPECT_THAT(encodeJson(nlohmann::json{{"name", std::string("bad\xFF")}}), HasSubstr("bad\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace qv::http
