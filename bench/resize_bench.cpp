// ResizeImage on every benchmark frame (the folder's and synthetic ones, each stored as libpng's defaults write it),
// against a baseline measured in the same run: the whole image decoded at once, the same sampling, and libpng's
// default encoder settings (adaptive row filters, level 6). Also reports the peak heap of one resize as a multiple of
// the decoded source image.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "bench_frames.h"
#include "imaging/nearest_scale.h"
#include "imaging/png_codec.h"
#include "libpng_defaults.h"
#include "quiet_stdout.h"
#include "sync/resize_image.h"

namespace {

// Heap accounting for the memory figure: every operator new of the process, with the size kept before the block.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* countedAlloc(std::size_t size) {
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (block == nullptr) throw std::bad_alloc();
    *block = size;
    const std::size_t live = liveBytes += size;
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void countedFree(void* pointer) {
    if (pointer == nullptr) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    liveBytes -= *block;
    std::free(block);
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
            const std::size_t before = liveBytes.load();
            peakBytes = before;
            auto result = qv::sync::ResizeImage(source.string());
            if (!result) {
                state.SkipWithError(result.error().message().c_str());
                break;
            }
            peak = std::max(peak, peakBytes.load() - before);
            resized = *result;
        }
    }
    const double decodedBytes = 1920.0 * 1080 * 4;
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

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void operator delete(void* pointer) noexcept { countedFree(pointer); }
void operator delete[](void* pointer) noexcept { countedFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { countedFree(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { countedFree(pointer); }

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerResizeBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
