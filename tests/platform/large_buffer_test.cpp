#include "platform/large_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace qv::platform {
namespace {

// Sizes below, at and beyond a large page: the whole buffer is zero, writable, and stays the buffer's when moved.
TEST(LargeBuffer, GivesZeroedWritableMemoryThatMovesWithTheBuffer) {
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{4096}, std::size_t{2} << 20, (std::size_t{6} << 20) + 3}) {
        LargeBuffer buffer(size);
        ASSERT_NE(buffer.data(), nullptr) << size;
        ASSERT_EQ(buffer.size(), size);
        EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + size, [](std::uint8_t byte) { return byte == 0; }));
        std::fill(buffer.data(), buffer.data() + size, std::uint8_t{0xA5});

        std::uint8_t* const data = buffer.data();
        LargeBuffer moved(std::move(buffer));
        EXPECT_EQ(buffer.data(), nullptr);
        EXPECT_EQ(buffer.size(), 0u);
        ASSERT_EQ(moved.data(), data);
        EXPECT_EQ(moved.data()[size - 1], 0xA5);
        moved = LargeBuffer(16);
        EXPECT_EQ(moved.size(), 16u);
    }
    EXPECT_EQ(LargeBuffer(0).data(), nullptr);
}

}  // namespace
}  // namespace qv::platform
