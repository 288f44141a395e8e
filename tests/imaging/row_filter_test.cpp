#include "imaging/row_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace qv::imaging {
namespace {

// The decoder's side of each filter, as PNG readers undo it.
std::vector<std::uint8_t> reconstruct(const std::vector<std::uint8_t>& filtered, const std::vector<std::uint8_t>& above,
                                      int bpp) {
    const auto type = static_cast<RowFilterType>(filtered[0]);
    std::vector<std::uint8_t> row(filtered.begin() + 1, filtered.end());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= static_cast<std::size_t>(bpp) ? above[i - bpp] : 0;
        int predictor = 0;
        switch (type) {
            case RowFilterType::None:
                break;
            case RowFilterType::Sub:
                predictor = a;
                break;
            case RowFilterType::Up:
                predictor = b;
                break;
            case RowFilterType::Average:
                predictor = (a + b) / 2;
                break;
            case RowFilterType::Paeth: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
        }
        row[i] = static_cast<std::uint8_t>(row[i] + predictor);
    }
    return row;
}

TEST(RowFilter, EveryFilterIsUndoneByTheReadersRule) {
    std::mt19937 random(11);
    for (const int bpp : {3, 4, 6}) {
        const std::size_t bytes = 31 * static_cast<std::size_t>(bpp);
        std::vector<std::uint8_t> above(bytes), row(bytes);
        for (auto& byte : above) byte = static_cast<std::uint8_t>(random());
        for (auto& byte : row) byte = static_cast<std::uint8_t>(random());
        for (int type = 0; type <= 4; ++type) {
            std::vector<std::uint8_t> filtered(bytes + 1);
            filterRow(static_cast<RowFilterType>(type), row.data(), above.data(), bytes, bpp, filtered.data());
            EXPECT_EQ(filtered[0], type);
            EXPECT_EQ(reconstruct(filtered, above, bpp), row) << "filter " << type << ", " << bpp << " bytes per pixel";
            // The decoder's own rule restores the same row.
            std::vector<std::uint8_t> restored(filtered.begin() + 1, filtered.end());
            unfilterRow(static_cast<RowFilterType>(type), restored.data(), above.data(), bytes, bpp);
            EXPECT_EQ(restored, row) << "unfiltered " << type << ", " << bpp << " bytes per pixel";
        }
    }
}

TEST(RowFilter, PicksTheFilterThatLeavesTheSmallestResidue) {
    struct Case {
        const char* content;
        std::vector<std::uint8_t> above, row;
        RowFilterType expected;
    };
    const std::vector<std::uint8_t> ramp = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const std::vector<std::uint8_t> noisy = {200, 3, 97, 250, 18, 140, 66, 201, 9, 177, 35, 120};
    for (const auto& c : std::vector<Case>{
             {"a row like the one above", noisy, noisy, RowFilterType::Up},
             {"a horizontal ramp", noisy, ramp, RowFilterType::Sub},
             {"near-zero bytes", noisy, {0, 1, 0, 2, 0, 1, 0, 0, 1, 0, 2, 0}, RowFilterType::None},
         }) {
        AdaptiveRowFilter filter(c.row.size(), 3);
        std::vector<std::uint8_t> out(c.row.size() + 1);
        EXPECT_EQ(filter.filter(c.row.data(), c.above.data(), out.data()), c.expected) << c.content;
        EXPECT_EQ(out[0], static_cast<std::uint8_t>(c.expected)) << c.content;
        EXPECT_EQ(reconstruct(out, c.above, 3), c.row) << c.content;
    }
    // The first row is filtered against a row of zeros.
    AdaptiveRowFilter first(ramp.size(), 3);
    std::vector<std::uint8_t> out(ramp.size() + 1);
    first.filter(ramp.data(), nullptr, out.data());
    EXPECT_EQ(reconstruct(out, std::vector<std::uint8_t>(ramp.size()), 3), ramp);
}

}  // namespace
}  // namespace qv::imaging
