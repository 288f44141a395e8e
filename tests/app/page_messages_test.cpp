#include "app/page_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv::bridge {
namespace {

using ::testing::StartsWith;

TEST(PageMessages, ReadsCallsAndRefusesWhatIsNotOne) {
    const auto call = parseMessage(R"({"kind": "call", "method": "Greet", "args": ["Ada", 3]})");
    ASSERT_TRUE(call) << call.error().message();
    const auto read = readCall(*call);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->method, "Greet");
    EXPECT_EQ(read->arguments, (Json{"Ada", 3}));
    for (const char* withoutArguments : {R"({"method": "QuitApp"})", R"({"method": "QuitApp", "args": null})"}) {
        EXPECT_EQ(readCall(*parseMessage(withoutArguments))->arguments, Json::array()) << withoutArguments;
    }

    struct Case {
        std::string text, error;
    };
    for (const auto& c : std::vector<Case>{
             {"{", "message is not JSON: parse error"},
             {"[1]", "message is a JSON array, not an object"},
             {std::string(600, '[') + std::string(600, ']'), "message is not JSON: JSON nested deeper than 512 levels"},
             {std::string(kMaxMessageBytes + 1, ' '), "message of 16777217 bytes is larger than the limit"},
         }) {
        const auto parsed = parseMessage(c.text);
        ASSERT_FALSE(parsed) << c.error;
        EXPECT_THAT(parsed.error().message(), StartsWith(c.error));
    }
    for (const char* noMethod : {R"({"args": []})", R"({"method": 5})", R"({"method": ["Greet"]})"}) {
        const auto refused = readCall(*parseMessage(noMethod));
        ASSERT_FALSE(refused) << noMethod;
        EXPECT_EQ(refused.error().message(), "message names no method");
    }
}

TEST(PageMessages, AnswersAreValidUtf8WhateverTheMethodGave) {
    const std::string latin1 = "Caf\xE9 ferm\xE9";
    const std::string repaired = "Caf\xEF\xBF\xBD ferm\xEF\xBF\xBD";
    EXPECT_EQ(encodeAnswer({CallOutcome::Kind::Resolved, Json{{"text", latin1}}, {}}),
              "{\"result\":{\"text\":\"" + repaired + "\"}}");
    EXPECT_EQ(encodeAnswer({CallOutcome::Kind::Rejected, nullptr, "API returned status 502: " + latin1}),
              "{\"error\":\"API returned status 502: " + repaired + "\"}");
    EXPECT_EQ(encodeAnswer({CallOutcome::Kind::Resolved, nullptr, {}}), R"({"result":null})");
    EXPECT_EQ(encodeForPage(Json{std::string("\xFF")}), "[\"\xEF\xBF\xBD\"]");
}

}  // namespace
}  // namespace qv::bridge
