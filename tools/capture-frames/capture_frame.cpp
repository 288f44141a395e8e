// Writes the first display of the X server in DISPLAY to a PNG file, captured as the application captures it.
// Used by bench/make-capture-frames to record real screens for the benchmarks and the encoder's size tests.
#include <cstdio>

#include "imaging/png_codec.h"
#include "platform/screen_source.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: capture_frame <file.png>\n");
        return 2;
    }
    auto source = qv::platform::makeScreenSource();
    if (source->activeDisplayCount() == 0) {
        std::fprintf(stderr, "capture_frame: no display can be reached\n");
        return 1;
    }
    auto image = source->capture(0);
    if (!image) {
        std::fprintf(stderr, "capture_frame: %s\n", image.error().message().c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const auto written = qv::imaging::encodePng(*image, out);
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "capture_frame: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
