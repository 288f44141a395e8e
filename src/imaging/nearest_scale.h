// Nearest-neighbour downscaling fed one source row at a time: each target pixel takes the source pixel whose span
// holds its centre, drawn over a transparent target.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/rgba_image.h"

namespace qv::imaging {

class NearestScaler {
public:
    // Source rows hold 3 (RGB, opaque) or 4 (RGBA) bytes per pixel.
    NearestScaler(int sourceWidth, int sourceHeight, int sourceChannels, int targetWidth, int targetHeight);

    // Source rows must come top to bottom, each exactly once.
    void addSourceRow(int y, const std::uint8_t* pixels);
    // The target, complete once every source row was added.
    RgbaImage& target() { return target_; }

private:
    int sourceHeight_;
    int sourceChannels_;
    RgbaImage target_;
    std::vector<std::size_t> sourceOffsets_;  // byte offset in a source row for each target column
    int nextTargetRow_ = 0;
};

}  // namespace qv::imaging
