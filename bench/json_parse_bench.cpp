// The bounded JSON reader on the largest answers the size cap lets through: its time must grow with the size of the
// text alone (about a second per 10 MB at most), whatever shape the value has. Run from the build folder:
// build/release/bench/json_parse_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>

#include "core/bounded_json.h"

namespace {

constexpr std::size_t kSizeCap = 64 * 1024 * 1024;

// [{},{},...]: the shape that made the library's callback parser quadratic.
std::string emptyObjects(std::size_t count) {
    std::string text = "[";
    text.reserve(count * 3 + 2);
    for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
    return text + "]";
}

// An array of numbers filling the size cap.
std::string numbers() {
    std::string text = "[";
    text.reserve(kSizeCap);
    for (std::size_t i = 0; text.size() + 16 < kSizeCap; ++i) {
        if (i > 0) text += ',';
        text += std::to_string(i * 7919 % 1000003) + ".25";
    }
    return text + "]";
}

// An array of arrays nested 511 deep, as many as fill the size cap: the deepest that parses.
std::string deepArrays() {
    const std::string one = std::string(510, '[') + "[]" + std::string(510, ']');
    std::string text = "[";
    text.reserve(kSizeCap);
    while (text.size() + one.size() + 2 < kSizeCap) text += text.size() == 1 ? one : "," + one;
    return text + "]";
}

void parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto value = qv::json::parseBounded<nlohmann::json>(text, qv::json::Numbers::AsDoubles);
        if (!value) state.SkipWithError(value.error().message().c_str());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void EmptyObjects1M(benchmark::State& state) {
    static const std::string text = emptyObjects(1'000'000);
    parse(state, text);
}

void Numbers64MiB(benchmark::State& state) {
    static const std::string text = numbers();
    parse(state, text);
}

void DeepArrays64MiB(benchmark::State& state) {
    static const std::string text = deepArrays();
    parse(state, text);
}

BENCHMARK(EmptyObjects1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Numbers64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(DeepArrays64MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
