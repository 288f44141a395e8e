#include "app/method_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/activity.h"

namespace qv::bridge {
namespace {

// A bound object whose methods record that they ran.
struct Recorder {
    int runs = 0;
    std::string text(const std::string& value) {
        ++runs;
        return value;
    }
    std::int64_t number(std::int64_t value) {
        ++runs;
        return value;
    }
    bool flag(bool value) {
        ++runs;
        return value;
    }
    std::map<std::string, std::string> texts(const std::map<std::string, std::string>& value) {
        ++runs;
        return value;
    }
    nlohmann::json anyValue(const nlohmann::json& value) {
        ++runs;
        return value;
    }
    void two(const std::string&, std::int64_t) { ++runs; }
    int small(int value) {
        ++runs;
        return value;
    }
    std::string throwing(const nlohmann::json& value) {
        ++runs;
        return value.at("missing").get<std::string>();
    }
    Result<std::string> failing() {
        ++runs;
        return Error("failed to reach the server: timeout");
    }
    Status succeeding() {
        ++runs;
        return {};
    }
    Result<std::vector<store::Activity>> activities(std::int64_t count) {
        ++runs;
        std::vector<store::Activity> list(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) list[static_cast<std::size_t>(i)].ID = i + 1;
        return list;
    }
};

class MethodTableTest : public ::testing::Test {
protected:
    MethodTableTest() {
        table_.bind("Text", recorder_, &Recorder::text);
        table_.bind("Number", recorder_, &Recorder::number);
        table_.bind("Flag", recorder_, &Recorder::flag);
        table_.bind("Texts", recorder_, &Recorder::texts);
        table_.bind("Any", recorder_, &Recorder::anyValue);
        table_.bind("Two", recorder_, &Recorder::two);
        table_.bind("Failing", recorder_, &Recorder::failing);
        table_.bind("Succeeding", recorder_, &Recorder::succeeding);
        table_.bind("Activities", recorder_, &Recorder::activities);
        table_.bind("Small", recorder_, &Recorder::small);
        table_.bind("Throwing", recorder_, &Recorder::throwing);
    }

    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    MethodTable table_;
};

TEST_F(MethodTableTest, ConvertsArgumentsAndEncodesResults) {
    struct Case {
        std::string method;
        Json args;
        Json result;
    };
    for (const auto& c : std::vector<Case>{
             {"Text", {"é ✓"}, "é ✓"},
             {"Number", {-42}, -42},
             {"Number", {9007199254740993}, 9007199254740993},
             {"Flag", {true}, true},
             {"Texts", {{{"os", "Linux"}, {"name", "pc"}}}, {{"name", "pc"}, {"os", "Linux"}}},
             {"Any", {{{"nested", {1, "two", nullptr}}}}, {{"nested", {1, "two", nullptr}}}},
             {"Two", {"a", 1}, nullptr},
             {"Succeeding", Json::array(), nullptr},
             // An absent argument travels as null and becomes the zero value.
             {"Text", {nullptr}, ""},
             {"Number", {nullptr}, 0},
             {"Activities", {0}, nullptr},
         }) {
        const auto outcome = table_.call(c.method, c.args);
        EXPECT_EQ(outcome.kind, CallOutcome::Kind::Resolved) << c.method << c.args << outcome.error;
        EXPECT_EQ(outcome.result, c.result) << c.method << c.args;
    }
}

TEST_F(MethodTableTest, RejectsWrongArgumentsWithoutRunningTheMethod) {
    struct Case {
        std::string method;
        Json args;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"Text", Json::array(), "error parsing arguments: expected 1 argument, got 0"},
             {"Two", {"a"}, "error parsing arguments: expected 2 arguments, got 1"},
             {"Flag", {true, false}, "error parsing arguments: expected 1 argument, got 2"},
             {"Text", {1}, "error parsing arguments: argument 1: expected text, got number"},
             {"Two", {"a", "1"}, "error parsing arguments: argument 2: expected whole number, got string"},
             {"Number", {1.5}, "error parsing arguments: argument 1: expected whole number, got number"},
             {"Flag", {"true"}, "error parsing arguments: argument 1: expected flag, got string"},
             {"Flag", {1}, "error parsing arguments: argument 1: expected flag, got number"},
             {"Texts", {{{"os", 1}}}, "error parsing arguments: argument 1: expected object of texts, got object"},
             {"Texts", {"os"}, "error parsing arguments: argument 1: expected object of texts, got string"},
             {"Text", {{"a"}}, "error parsing arguments: argument 1: expected text, got array"},
             {"Text", Json::object(), "error parsing arguments: arguments must be a list"},
             // Numbers beyond the parameter's range would arrive changed.
             {"Small", {2147483648}, "error parsing arguments: argument 1: expected whole number, got number"},
             {"Small", {-2147483649}, "error parsing arguments: argument 1: expected whole number, got number"},
             {"Number",
              {18446744073709551615u},
              "error parsing arguments: argument 1: expected whole number, got number"},
         }) {
        const auto outcome = table_.call(c.method, c.args);
        EXPECT_EQ(outcome.kind, CallOutcome::Kind::Rejected) << c.method << c.args;
        EXPECT_EQ(outcome.error, c.error) << c.method << c.args;
    }
    EXPECT_EQ(recorder_->runs, 0);
}

TEST_F(MethodTableTest, AMethodsErrorRejectsWithExactlyItsText) {
    const auto outcome = table_.call("Failing", Json::array());
    EXPECT_EQ(outcome.kind, CallOutcome::Kind::Rejected);
    EXPECT_EQ(outcome.error, "failed to reach the server: timeout");
    EXPECT_TRUE(outcome.result.is_null());
}

TEST_F(MethodTableTest, AnExceptionInsideTheMethodRejectsOnlyThatCall) {
    const auto outcome = table_.call("Throwing", Json::array({Json::object()}));
    EXPECT_EQ(outcome.kind, CallOutcome::Kind::Rejected);
    EXPECT_THAT(outcome.error,
                ::testing::StartsWith("Throwing failed: [json.exception.out_of_range.403] key 'missing'"));
    EXPECT_EQ(table_.call("Small", {-2147483648}).result, -2147483648);
}

TEST_F(MethodTableTest, ListsOfRecordsBecomeArraysOfTheirJson) {
    const auto outcome = table_.call("Activities", {2});
    ASSERT_EQ(outcome.kind, CallOutcome::Kind::Resolved);
    ASSERT_TRUE(outcome.result.is_array());
    ASSERT_EQ(outcome.result.size(), 2u);
    EXPECT_EQ(outcome.result[1]["id"], 2);
    EXPECT_EQ(outcome.result[1]["upload_status"], "");
}

TEST_F(MethodTableTest, UnknownNamesAreReportedAndNamesAreListedSorted) {
    const auto outcome = table_.call("Missing", Json::array());
    EXPECT_EQ(outcome.kind, CallOutcome::Kind::UnknownMethod);
    EXPECT_EQ(outcome.error, "unknown method: Missing");
    EXPECT_EQ(table_.names(), (std::vector<std::string>{"Activities", "Any", "Failing", "Flag", "Number", "Small",
                                                        "Succeeding", "Text", "Texts", "Throwing", "Two"}));
}

}  // namespace
}  // namespace qv::bridge
