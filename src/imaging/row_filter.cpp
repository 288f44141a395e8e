#include "imaging/row_filter.h"

#include <cstdlib>

namespace qv::imaging {
namespace {

// Each filter predicts a byte from the byte one pixel to the left (a), the byte above (b) and the one above that
// left neighbour (c); bytes outside the image count as 0. The predictors have no branches and work in 16 bits (every
// intermediate lies within ±510), so the loops vectorise eight bytes to a lane group.
using Sample = std::int16_t;

struct NonePredictor {
    static Sample predict(Sample, Sample, Sample) { return 0; }
};
struct SubPredictor {
    static Sample predict(Sample a, Sample, Sample) { return a; }
};
struct UpPredictor {
    static Sample predict(Sample, Sample b, Sample) { return b; }
};
struct AveragePredictor {
    static Sample predict(Sample a, Sample b, Sample) { return static_cast<Sample>((a + b) >> 1); }
};
struct PaethPredictor {
    static Sample magnitude(Sample value) { return value < 0 ? static_cast<Sample>(-value) : value; }
    static Sample predict(Sample a, Sample b, Sample c) {
        const Sample towardsA = magnitude(static_cast<Sample>(b - c));
        const Sample towardsB = magnitude(static_cast<Sample>(a - c));
        const Sample towardsC = magnitude(static_cast<Sample>(a + b - 2 * c));
        const Sample nearerOfBAndC = towardsB <= towardsC ? b : c;
        return towardsA <= towardsB && towardsA <= towardsC ? a : nearerOfBAndC;
    }
};

inline std::uint8_t residue(int value, int prediction) { return static_cast<std::uint8_t>(value - prediction); }

// The residue bytes read as signed values: their magnitudes' sum estimates how well the filtered row deflates.
inline unsigned magnitude(std::uint8_t residue) {
    return static_cast<unsigned>(std::abs(static_cast<std::int8_t>(residue)));
}

// 32 bits hold the sum of a row of up to 2^24 bytes, and let the loop work on more bytes at a time than 64 would.
template <typename Predictor>
std::uint32_t residueSum(const std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes, std::size_t bpp) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bpp; ++i) sum += magnitude(residue(row[i], Predictor::predict(0, previous[i], 0)));
    for (std::size_t i = bpp; i < rowBytes; ++i) {
        sum += magnitude(residue(row[i], Predictor::predict(row[i - bpp], previous[i], previous[i - bpp])));
    }
    return sum;
}

template <typename Predictor>
void writeResidues(const std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes, std::size_t bpp,
                   std::uint8_t* out) {
    for (std::size_t i = 0; i < bpp; ++i) out[i] = residue(row[i], Predictor::predict(0, previous[i], 0));
    for (std::size_t i = bpp; i < rowBytes; ++i) {
        out[i] = residue(row[i], Predictor::predict(row[i - bpp], previous[i], previous[i - bpp]));
    }
}

}  // namespace

void filterRow(RowFilterType type, const std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes,
               int bytesPerPixel, std::uint8_t* out) {
    const auto bpp = static_cast<std::size_t>(bytesPerPixel);
    *out++ = static_cast<std::uint8_t>(type);
    switch (type) {
        case RowFilterType::None:
            return writeResidues<NonePredictor>(row, previous, rowBytes, bpp, out);
        case RowFilterType::Sub:
            return writeResidues<SubPredictor>(row, previous, rowBytes, bpp, out);
        case RowFilterType::Up:
            return writeResidues<UpPredictor>(row, previous, rowBytes, bpp, out);
        case RowFilterType::Average:
            return writeResidues<AveragePredictor>(row, previous, rowBytes, bpp, out);
        case RowFilterType::Paeth:
            return writeResidues<PaethPredictor>(row, previous, rowBytes, bpp, out);
    }
}

AdaptiveRowFilter::AdaptiveRowFilter(std::size_t rowBytes, int bytesPerPixel)
    : rowBytes_(rowBytes), bytesPerPixel_(bytesPerPixel), zeroRow_(rowBytes) {}

RowFilterType AdaptiveRowFilter::filter(const std::uint8_t* row, const std::uint8_t* previous, std::uint8_t* out) {
    if (previous == nullptr) previous = zeroRow_.data();
    const auto bpp = static_cast<std::size_t>(bytesPerPixel_);
    using Sum = std::uint32_t (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t);
    // In the type order, so a tie keeps the earlier filter.
    constexpr Sum kSums[] = {residueSum<NonePredictor>, residueSum<SubPredictor>, residueSum<UpPredictor>,
                             residueSum<AveragePredictor>, residueSum<PaethPredictor>};
    std::size_t best = 0;
    std::uint32_t bestSum = UINT32_MAX;
    // Only the sums are computed for the candidates; the chosen filter is then written once. A zero sum cannot be
    // beaten, which spares the costlier filters on rows that repeat the one above.
    for (std::size_t type = 0; type < std::size(kSums) && bestSum > 0; ++type) {
        const std::uint32_t sum = kSums[type](row, previous, rowBytes_, bpp);
        if (sum < bestSum) {
            best = type;
            bestSum = sum;
        }
    }
    const auto chosen = static_cast<RowFilterType>(best);
    filterRow(chosen, row, previous, rowBytes_, bytesPerPixel_, out);
    return chosen;
}

}  // namespace qv::imaging
