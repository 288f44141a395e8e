// The frames the image benchmarks run on: every *.png in the frames folder (QV_BENCH_FRAMES), decoded once, plus
// synthetic 1920 x 1080 content made here (a smooth gradient, noise, a flat colour).
#pragma once

#include <string>
#include <vector>

#include "imaging/rgba_image.h"

namespace qv::bench {

struct BenchFrame {
    std::string name;  // the file name without ".png", or the kind of synthetic content
    imaging::RgbaImage image;
};

// Ends the program with a message when the folder holds no readable frame: figures without them mean nothing.
const std::vector<BenchFrame>& benchFrames();

}  // namespace qv::bench
