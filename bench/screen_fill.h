// Shows an image on the X display named by DISPLAY, in a window of its own that covers one area of the screen.
#pragma once

#include <memory>

#include "imaging/rgba_image.h"

namespace qv::bench {

class ScreenFill {
public:
    // False when no display is reachable.
    static std::unique_ptr<ScreenFill> show(const imaging::RgbaImage& image, int x, int y);
    ~ScreenFill();

private:
    struct State;
    explicit ScreenFill(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qv::bench
