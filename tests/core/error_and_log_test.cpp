#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/log.h"

namespace qv {
namespace {

TEST(Error, WrapEmbedsTheCauseTextAndKeepsTheCause) {
    const Error cause("database is locked");
    const Error wrapped = wrap("failed to save profile UUIDs", cause);
    EXPECT_EQ(wrapped.message(), "failed to save profile UUIDs: database is locked");
    ASSERT_NE(wrapped.cause(), nullptr);
    EXPECT_EQ(wrapped.cause()->message(), "database is locked");
    EXPECT_EQ(cause.cause(), nullptr);
}

TEST(Error, WrappingKeepsTheKindOfTheCause) {
    EXPECT_EQ(wrap("upload", wrap("send", Error("refused", Error::Kind::connection))).kind(), Error::Kind::connection);
    EXPECT_EQ(wrap("upload", Error("403")).kind(), Error::Kind::other);
}

TEST(Log, CutsIdentifiersToTheirLoggedLength) {
    EXPECT_EQ(log::shortId("123e4567-e89b-12d3-a456-426614174000"), "123e4567");
    EXPECT_EQ(log::shortId("abc"), "abc");
    EXPECT_EQ(log::shortDay("day-2026-03-05-branch-42"), "day-2026-03-05-branc");
    EXPECT_EQ(log::shortDay("short-day"), "short-day");
}

// The lines a console writer of this test was given, and whether it takes them.
std::vector<std::string> gConsoleLines;
bool gConsoleTakesLines = true;

bool recordConsoleLine(std::FILE* stream, std::string_view text) {
    if (stream == stdout) gConsoleLines.emplace_back(text);
    return gConsoleTakesLines;
}

std::string readAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
    return text;
}

TEST(Log, AConsoleWriterGetsTheLinesAndTheLogFileStillGetsTheirBytes) {
    std::FILE* copy = std::tmpfile();
    ASSERT_NE(copy, nullptr);
    log::copyLinesTo(copy);
    gConsoleLines.clear();
    log::writeConsolesWith(&recordConsoleLine);
    gConsoleTakesLines = true;
    log::line("Grüße ✅");
    gConsoleTakesLines = false;  // not a console after all: the bytes go to standard output as they are
    log::line("second");
    log::writeConsolesWith(nullptr);
    log::line("third");
    log::copyLinesTo(nullptr);

    EXPECT_EQ(gConsoleLines, (std::vector<std::string>{"Grüße ✅", "second"}));
    EXPECT_EQ(readAll(copy), "Grüße ✅\nsecond\nthird\n");
    std::fclose(copy);
}

}  // namespace
}  // namespace qv
