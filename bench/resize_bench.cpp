// ResizeImage on two realistic 1920 x 1080 screenshots, against a baseline measured in the same run: the whole image
// decoded at once, the same sampling, and libpng's default encoder settings (adaptive row filters, level 6). Also
// reports the peak heap of one resize as a multiple of the decoded source image.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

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

const std::filesystem::path kFrames = QV_BENCH_FRAMES;
const std::filesystem::path kWork = std::filesystem::temp_directory_path() / "qv-resize-bench";

std::filesystem::path copyOfFrame(const std::string& name) {
    std::filesystem::create_directories(kWork);
    const auto copy = kWork / name;
    std::filesystem::copy_file(kFrames / name, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

void BM_ResizeImage(benchmark::State& state, const std::string& frame) {
    const auto source = copyOfFrame(frame);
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

void BM_ResizeWithLibpngDefaults(benchmark::State& state, const std::string& frame) {
    const auto source = copyOfFrame(frame);
    const auto target = kWork / ("baseline_" + frame);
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

BENCHMARK_CAPTURE(BM_ResizeImage, text, std::string("screen-text-1080.png"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeWithLibpngDefaults, text, std::string("screen-text-1080.png"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeImage, mixed, std::string("screen-mixed-1080.png"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ResizeWithLibpngDefaults, mixed, std::string("screen-mixed-1080.png"))
    ->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void operator delete(void* pointer) noexcept { countedFree(pointer); }
void operator delete[](void* pointer) noexcept { countedFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { countedFree(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { countedFree(pointer); }

BENCHMARK_MAIN();
