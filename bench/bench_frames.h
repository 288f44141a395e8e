// The frames the image benchmarks run on, decoded once: every *.png in the frames folder (QV_BENCH_FRAMES) and in the
// folder of recorded screens (QV_CAPTURED_FRAMES, made by the capture-frames target), plus synthetic 1920 x 1080
// content made here (a smooth gradient, noise, a flat colour, flat screens with a taskbar or bands of text).
#pragma once

#include <string>
#include <vector>

#include "imaging/rgba_image.h"

namespace qv::bench {

struct BenchFrame {
    std::string name;  // the file name without ".png", or the kind of synthetic content
    imaging::RgbaImage image;
};

// Ends the program with a message when either folder holds no readable frame: figures without them mean nothing.
const std::vector<BenchFrame>& benchFrames();

}  // namespace qv::bench
