#include "imaging/row_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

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

// Where the loader can choose among copies of a function (GCC, x86-64, ELF), the filter choice is also built for AVX2
// and AVX-512, which take a half and a third of the time of the baseline's SSE2.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define QV_ALSO_FOR_WIDER_VECTORS __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define QV_ALSO_FOR_WIDER_VECTORS
#endif

// Rows are summed in chunks of this many bytes: small enough to drop a losing candidate early, large enough that the
// inner loop stays vectorised.
constexpr std::size_t kSumChunkBytes = 512;

// 32 bits hold the sum of a row of up to 2^24 bytes, and let the loop work on more bytes at a time than 64 would.
// A sum already above the limit cannot win, so the rest of the row is skipped and some value above the limit returned.
template <typename Predictor>
[[gnu::always_inline]] inline std::uint32_t residueSum(const std::uint8_t* row, const std::uint8_t* previous,
                                                       std::size_t rowBytes, std::size_t bpp, std::uint32_t limit) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bpp; ++i) sum += magnitude(residue(row[i], Predictor::predict(0, previous[i], 0)));
    for (std::size_t start = bpp; start < rowBytes && sum <= limit; start += kSumChunkBytes) {
        const std::size_t end = std::min(rowBytes, start + kSumChunkBytes);
        for (std::size_t i = start; i < end; ++i) {
            sum += magnitude(residue(row[i], Predictor::predict(row[i - bpp], previous[i], previous[i - bpp])));
        }
    }
    return sum;
}

template <typename Predictor>
[[gnu::always_inline]] inline void writeResidues(const std::uint8_t* row, const std::uint8_t* previous,
                                                 std::size_t rowBytes, std::size_t bpp, std::uint8_t* out) {
    for (std::size_t i = 0; i < bpp; ++i) out[i] = residue(row[i], Predictor::predict(0, previous[i], 0));
    for (std::size_t i = bpp; i < rowBytes; ++i) {
        out[i] = residue(row[i], Predictor::predict(row[i - bpp], previous[i], previous[i - bpp]));
    }
}

// The reader's side: each byte gets its prediction back, left to right, so its left neighbours are already restored.
template <typename Predictor, typename Stride>
void addPredictions(std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes, Stride bpp) {
    for (std::size_t i = 0; i < bpp; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + Predictor::predict(0, previous[i], 0));
    }
    for (std::size_t i = bpp; i < rowBytes; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + Predictor::predict(row[i - bpp], previous[i], previous[i - bpp]));
    }
}

template <typename Predictor>
void addPredictions(std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes, int bytesPerPixel) {
    // RGB and RGBA get a stride fixed at compile time, which makes the serial loops several times faster.
    switch (bytesPerPixel) {
        case 3:
            return addPredictions<Predictor>(row, previous, rowBytes, std::integral_constant<std::size_t, 3>{});
        case 4:
            return addPredictions<Predictor>(row, previous, rowBytes, std::integral_constant<std::size_t, 4>{});
        default:
            return addPredictions<Predictor>(row, previous, rowBytes, static_cast<std::size_t>(bytesPerPixel));
    }
}

// The filter loops are inlined into their callers, so that a caller built for wider vector units builds them so too.
// Hence a switch here and one in residueSumOf: one dispatcher calling a lambda for both halved the filter's speed, the
// lambda's loops being built for the baseline.
[[gnu::always_inline]] inline void writeFiltered(RowFilterType type, const std::uint8_t* row,
                                                 const std::uint8_t* previous, std::size_t rowBytes, std::size_t bpp,
                                                 std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(type);
    switch (type) {
        case RowFilterType::None:
            writeResidues<NonePredictor>(row, previous, rowBytes, bpp, out + 1);
            break;
        case RowFilterType::Sub:
            writeResidues<SubPredictor>(row, previous, rowBytes, bpp, out + 1);
            break;
        case RowFilterType::Up:
            writeResidues<UpPredictor>(row, previous, rowBytes, bpp, out + 1);
            break;
        case RowFilterType::Average:
            writeResidues<AveragePredictor>(row, previous, rowBytes, bpp, out + 1);
            break;
        case RowFilterType::Paeth:
            writeResidues<PaethPredictor>(row, previous, rowBytes, bpp, out + 1);
            break;
    }
}

[[gnu::always_inline]] inline std::uint32_t residueSumOf(RowFilterType type, const std::uint8_t* row,
                                                         const std::uint8_t* previous, std::size_t rowBytes,
                                                         std::size_t bpp, std::uint32_t limit) {
    switch (type) {
        case RowFilterType::None:
            return residueSum<NonePredictor>(row, previous, rowBytes, bpp, limit);
        case RowFilterType::Sub:
            return residueSum<SubPredictor>(row, previous, rowBytes, bpp, limit);
        case RowFilterType::Up:
            return residueSum<UpPredictor>(row, previous, rowBytes, bpp, limit);
        case RowFilterType::Average:
            return residueSum<AveragePredictor>(row, previous, rowBytes, bpp, limit);
        case RowFilterType::Paeth:
            return residueSum<PaethPredictor>(row, previous, rowBytes, bpp, limit);
    }
    return limit;
}

}  // namespace

void filterRow(RowFilterType type, const std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes,
               int bytesPerPixel, std::uint8_t* out) {
    writeFiltered(type, row, previous, rowBytes, static_cast<std::size_t>(bytesPerPixel), out);
}

void unfilterRow(RowFilterType type, std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes,
                 int bytesPerPixel) {
    switch (type) {
        case RowFilterType::None:
            return;
        case RowFilterType::Sub:
            return addPredictions<SubPredictor>(row, previous, rowBytes, bytesPerPixel);
        case RowFilterType::Up:
            return addPredictions<UpPredictor>(row, previous, rowBytes, bytesPerPixel);
        case RowFilterType::Average:
            return addPredictions<AveragePredictor>(row, previous, rowBytes, bytesPerPixel);
        case RowFilterType::Paeth:
            return addPredictions<PaethPredictor>(row, previous, rowBytes, bytesPerPixel);
    }
}

AdaptiveRowFilter::AdaptiveRowFilter(std::size_t rowBytes, int bytesPerPixel)
    : rowBytes_(rowBytes), bytesPerPixel_(bytesPerPixel), zeroRow_(rowBytes) {}

QV_ALSO_FOR_WIDER_VECTORS
RowFilterType AdaptiveRowFilter::filter(const std::uint8_t* row, const std::uint8_t* previous, std::uint8_t* out) {
    if (previous == nullptr) previous = zeroRow_.data();
    // Flat areas and window backgrounds repeat whole rows.
    if (std::memcmp(row, previous, rowBytes_) == 0) {
        repeatRowAbove(out);
        return RowFilterType::Up;
    }
    const auto bpp = static_cast<std::size_t>(bytesPerPixel_);
    // "Up" and "sub" usually win on screen content and are cheap, so they go first and set a low limit for the
    // costlier candidates. A tie keeps the filter of the lower type, whatever the order they were tried in.
    constexpr RowFilterType kTrialOrder[] = {RowFilterType::Up, RowFilterType::Sub, RowFilterType::None,
                                             RowFilterType::Average, RowFilterType::Paeth};
    RowFilterType best = kTrialOrder[0];
    std::uint32_t bestSum = UINT32_MAX;
    for (const RowFilterType type : kTrialOrder) {
        const std::uint32_t candidate = residueSumOf(type, row, previous, rowBytes_, bpp, bestSum);
        if (candidate < bestSum || (candidate == bestSum && type < best)) {
            best = type;
            bestSum = candidate;
        }
    }
    writeFiltered(best, row, previous, rowBytes_, bpp, out);
    return best;
}

void AdaptiveRowFilter::repeatRowAbove(std::uint8_t* out) const {
    out[0] = static_cast<std::uint8_t>(RowFilterType::Up);
    std::memset(out + 1, 0, rowBytes_);
}

}  // namespace qv::imaging
