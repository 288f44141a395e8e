// ResizeImage on every benchmark frame (the folder's and synthetic ones, each stored as libpng's defaults write it),
// against a baseline measured in the same run: the whole image decoded at once, the same sampling, and libpng's
// default encoder settings (adaptive row filters, level 6). Also reports how much the process's resident memory grew at
// its peak during one resize, as a multiple of the decoded source image.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_frames.h"
#include "imaging/nearest_scale.h"
#include "imaging/png_codec.h"
#include "libpng_defaults.h"
#include "quiet_stdout.h"
#include "sync/resize_image.h"

namespace {

// Kilobytes of a "Vm...:" line of /proc/self/status.
std::size_t statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
    }
    return 0;
}

// The resident memory's growth at its peak while `work` runs: every kind of memory counts (the heap, the encoder's
// mapped work buffers, the compressors' tables). Freed heap the allocator still holds is handed back first, so that
// the growth is not hidden in memory left over from earlier work.
template <typename Work>
std::size_t peakResidentGrowth(Work&& work) {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current resident size
    const std::size_t before = statusKilobytes("VmRSS");
    work();
    return (statusKilobytes("VmHWM") - before) * 1024;
}

const std::filesystem::path kWork = std::filesystem::temp_directory_path() / "qv-resize-bench";

std::filesystem::path storedFrame(const qv::bench::BenchFrame& frame) {
    std::filesystem::create_directories(kWork);
    const auto file = kWork / (frame.name + ".png");
    const std::string png = qv::bench::encodeWithLibpngDefaults(frame.image);
    std::ofstream(file, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
    return file;
}

void BM_ResizeImage(benchmark::State& state, const qv::bench::BenchFrame& frame) {
    const auto source = storedFrame(frame);
    std::string resized;
    std::size_t peak = 0;
    {
        qv::bench::QuietStdout quiet;
        for (auto _ : state) {
            auto result = qv::sync::ResizeImage(source.string());
            if (!result) {
                state.SkipWithError(result.error().message().c_str());
                break;
            }
            resized = *result;
        }
        peak = peakResidentGrowth([&] { resized = *qv::sync::ResizeImage(source.string()); });
    }
    const double decodedBytes = static_cast<double>(frame.image.pixels.size());
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(resized)) / 1000;
    state.counters["peak_x_decoded"] = static_cast<double>(peak) / decodedBytes;
}

void BM_ResizeWithLibpngDefaults(benchmark::State& state, const qv::bench::BenchFrame& frame) {
    const auto source = storedFrame(frame);
    const auto target = kWork / ("baseline_" + frame.name + ".png");
    for (auto _ : state) {
        std::ifstream in(source, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto decoded = qv::imaging::decodePng(bytes);
        if (!decoded) {
            state.SkipWithError(decoded.error().message().c_str());
            break;
        }
        qv::imaging::NearestScaler scaler(decoded->width, decoded->height, 4, static_cast<int>(decoded->width * 0.6),
                                          static_cast<int>(decoded->height * 0.6));
        for (int y = 0; y < decoded->height; ++y) scaler.addSourceRow(y, decoded->row(y));
        const std::string png = qv::bench::encodeWithLibpngDefaults(scaler.target());
        std::ofstream(target, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
    }
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(target)) / 1000;
}

void registerResizeBenchmarks() {
    for (const auto& frame : qv::bench::benchFrames()) {
        benchmark::RegisterBenchmark(("BM_ResizeImage/" + frame.name).c_str(), BM_ResizeImage, frame)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ResizeWithLibpngDefaults/" + frame.name).c_str(), BM_ResizeWithLibpngDefaults,
                                     frame)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerResizeBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
