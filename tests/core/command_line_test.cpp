#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

Result<CommandLine> parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "qv-desktop");
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ParseCommandLine, ReadsTheKnownOptionsInAnyOrder) {
    struct Case {
        std::vector<const char*> arguments;
        bool help, version, minimized;
    };
    for (const auto& c : std::vector<Case>{
             {{}, false, false, false},
             {{"--minimized"}, false, false, true},
             {{"--help"}, true, false, false},
             {{"-h"}, true, false, false},
             {{"--version"}, false, true, false},
             {{"--minimized", "--version"}, false, true, true},
         }) {
        const auto line = parse(c.arguments);
        ASSERT_TRUE(line) << line.error().message();
        EXPECT_EQ(line->help, c.help) << c.arguments.size();
        EXPECT_EQ(line->version, c.version) << c.arguments.size();
        EXPECT_EQ(line->minimized, c.minimized) << c.arguments.size();
    }
}

TEST(ParseCommandLine, RefusesAnythingElseByName) {
    struct Case {
        const char* argument;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"--minimised", "unrecognized option '--minimised'"},
             {"-v", "unrecognized option '-v'"},
             {"--", "unrecognized option '--'"},
             {"report.pdf", "unexpected argument 'report.pdf'"},
             {"", "unexpected argument ''"},
         }) {
        const auto line = parse({"--minimized", c.argument});
        ASSERT_FALSE(line) << c.argument;
        EXPECT_EQ(line.error().message(), c.error);
    }
}

TEST(AnswerWithoutRunning, PrintsHelpOrVersionAndEndsElseRuns) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(answerWithoutRunning(parse({"--version"})), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("qv-desktop ") + QV_TEST_VERSION + "\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(answerWithoutRunning(parse({"--help", "--version"})), 0);
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_EQ(help.rfind("Usage: qv-desktop [--minimized]\n", 0), 0u) << help;
    EXPECT_NE(help.find("--minimized  start in the background"), std::string::npos) << help;
    EXPECT_NE(help.find("CONFIGURATION_GUIDE.md"), std::string::npos) << help;

    testing::internal::CaptureStdout();
    EXPECT_EQ(answerWithoutRunning(parse({"--minimized"})), std::nullopt);
    EXPECT_EQ(answerWithoutRunning(parse({})), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(AnswerWithoutRunning, NamesAWrongArgumentOnStandardErrorWithTheUsageStatus) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(answerWithoutRunning(parse({"--verbose"})), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qv-desktop: unrecognized option '--verbose'\nTry 'qv-desktop --help' for more information.\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace qv
