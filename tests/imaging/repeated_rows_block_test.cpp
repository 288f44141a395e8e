#include "imaging/repeated_rows_block.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inflate_raw.h"

namespace qv::imaging {
namespace {

using test::inflateRaw;

// The block, and a last empty block after it so that the stream ends, inflate to the rows it stands for: the type byte
// 2 and zeros, whatever is left after the copies of 258 bytes (none, too few for a copy, or a shorter copy).
TEST(RepeatedRowsBlock, InflatesToUpFilteredRowsOfZeros) {
    for (const std::size_t rowBytes : {2, 3, 4, 5, 7, 260, 261, 262, 263, 518, 1153, 5761}) {
        for (const std::size_t count : {1, 2, 40}) {
            const std::string label = fmt::format("{} rows of {} bytes", count, rowBytes);
            std::vector<std::uint8_t> stream(repeatedRowsBlockBound(rowBytes, count) + 1, 0xEE);
            const std::size_t written = writeRepeatedRowsBlock(rowBytes, count, stream.data());
            ASSERT_LT(written, stream.size()) << label;
            stream.resize(written);
            // The block ends on a byte boundary, so a stored last block of no bytes can follow as is.
            stream.insert(stream.end(), {0x01, 0x00, 0x00, 0xFF, 0xFF});
            std::vector<std::uint8_t> expected;
            for (std::size_t row = 0; row < count; ++row) {
                expected.push_back(2);
                expected.insert(expected.end(), rowBytes - 1, 0);
            }
            const auto inflated = inflateRaw(stream, expected.size());
            ASSERT_TRUE(inflated.has_value()) << label;
            EXPECT_TRUE(*inflated == expected) << label;
        }
    }
}

// A whole screen's run costs a few bytes a row, where the rows themselves hold thousands.
TEST(RepeatedRowsBlock, TakesAFewBytesPerRow) {
    std::vector<std::uint8_t> stream(repeatedRowsBlockBound(5761, 1000));
    EXPECT_LT(writeRepeatedRowsBlock(5761, 1000, stream.data()), 8 * 1000);
}

}  // namespace
}  // namespace qv::imaging
