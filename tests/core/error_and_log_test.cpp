#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qv
