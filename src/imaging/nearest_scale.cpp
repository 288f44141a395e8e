#include "imaging/nearest_scale.h"

#include <cstring>

namespace qv::imaging {
namespace {

// The source index whose span holds the centre of target index i.
int centreSample(int i, int sourceSize, int targetSize) {
    return static_cast<int>((2 * std::int64_t{i} + 1) * sourceSize / (2 * std::int64_t{targetSize}));
}

}  // namespace

NearestScaler::NearestScaler(int sourceWidth, int sourceHeight, int sourceChannels, int targetWidth, int targetHeight)
    : sourceHeight_(sourceHeight), sourceChannels_(sourceChannels), target_(targetWidth, targetHeight) {
    if (targetWidth <= 0 || sourceWidth <= 0) return;
    sourceOffsets_.resize(static_cast<std::size_t>(targetWidth));
    for (int x = 0; x < targetWidth; ++x) {
        sourceOffsets_[x] = static_cast<std::size_t>(centreSample(x, sourceWidth, targetWidth)) * sourceChannels;
    }
}

void NearestScaler::addSourceRow(int y, const std::uint8_t* pixels) {
    while (nextTargetRow_ < target_.height && centreSample(nextTargetRow_, sourceHeight_, target_.height) == y) {
        std::uint8_t* to = target_.row(nextTargetRow_++);
        if (sourceChannels_ == 4) {
            for (std::size_t x = 0; x < sourceOffsets_.size(); ++x)
                std::memcpy(to + 4 * x, pixels + sourceOffsets_[x], 4);
        } else {
            // An opaque source drawn over the transparent target leaves it opaque.
            for (std::size_t x = 0; x < sourceOffsets_.size(); ++x) {
                std::memcpy(to + 4 * x, pixels + sourceOffsets_[x], 3);
                to[4 * x + 3] = 0xFF;
            }
        }
    }
}

}  // namespace qv::imaging
