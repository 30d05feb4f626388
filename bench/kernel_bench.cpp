// Speed of the row kernels on one core (scalar loop, SSE2, AVX2, AVX-512) and of the row
// pipeline on all cores, in passes of the map per second. Each kernel's figure is also
// printed as a fraction of this core's arithmetic peak for the map ("of peak", at the
// clock measured just before and after the run, "GHz"; see machine_peak.h for how the
// peak is measured). Run: quorvane_kernel_bench
// [--benchmark_filter=...]. Nothing here checks the counts: the unit tests do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/kernel.h"
#include "engine/row_pipeline.h"
#include "machine_peak.h"
#include "views.h"

namespace quorvane::bench {
namespace {

const BenchView* const kViews[] = {&kStartUp, &kDeep, &kOutside};
constexpr SimdPath kPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512};

int lanesOf(SimdPath path) {
    switch (path) {
        case SimdPath::Scalar: return 1;
        case SimdPath::Sse2: return 2;
        case SimdPath::Avx2: return 4;
        case SimdPath::Avx512: return 8;
    }
    return 1;
}

// This core's peak for the path's vector width, measured once per width; nothing where the
// processor lacks the instructions the measurement uses.
const CorePeak* peakFor(SimdPath path) {
    static const auto measure = [](SimdPath p) -> std::optional<CorePeak> {
#if defined(__x86_64__)
        __builtin_cpu_init();
        const bool avx = __builtin_cpu_supports("avx") != 0;
        if (!avx || (p == SimdPath::Avx512 && !simdPathAvailable(p))) return std::nullopt;
        return measureCorePeak(lanesOf(p));
#else
        (void)p;
        return std::nullopt;
#endif
    };
    static const std::optional<CorePeak> peaks[] = {measure(kPaths[0]), measure(kPaths[1]),
                                                    measure(kPaths[2]), measure(kPaths[3])};
    const auto& peak = peaks[static_cast<int>(path)];
    return peak ? &*peak : nullptr;
}

int64_t sum(const int16_t* counts, int columns) {
    int64_t passes = 0;
    for (int c = 0; c < columns; ++c) passes += counts[c];
    return passes;
}

// One core: a band of 32 rows across the middle of the view, row after row. The scalar
// path is computeRowCounts itself, the reference loop.
void BM_Kernel(benchmark::State& state) {
    const BenchView& view = *kViews[state.range(0)];
    const SimdPath path = kPaths[state.range(1)];
    if (!simdPathAvailable(path)) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    const ScanPlan plan = planOf(view, false);
    std::vector<int16_t> counts(plan.columns);
    const int first = plan.rowCount / 2 - 16;
    int64_t passes = 0;
    const CorePeak* peak = peakFor(path);
    const double hertzBefore = peak ? measureHertzNow() : 0;
    const double start = threadSeconds();
    for (auto _ : state) {
        for (int row = first; row < first + 32; ++row) {
            const auto r = static_cast<int16_t>(row);
            if (path == SimdPath::Scalar) {
                computeRowCounts(plan, r, counts.data());
            } else {
                rowCounts(path, plan.xstr1, plan.dx, plan.ystr1 + static_cast<double>(r) * plan.dy,
                          plan.columns, counts.data());
            }
            passes += sum(counts.data(), plan.columns);
        }
        benchmark::ClobberMemory();
    }
    state.counters["passes/s/core"] = benchmark::Counter(static_cast<double>(passes),
                                                         benchmark::Counter::kIsRate);
    const double seconds = threadSeconds() - start;  // this thread's time, as the rate's
    if (peak && seconds > 0) {
        // The peak at the clock measured around this run, not the one measured at the start.
        const double hertz = (hertzBefore + measureHertzNow()) / 2;
        CorePeak now = *peak;
        now.hertz = hertz;
        state.counters["of peak"] = static_cast<double>(passes) / seconds / now.passesPerSecond();
        state.counters["GHz"] = hertz / 1e9;
    }
    state.SetLabel(std::string(view.name) + " " + std::string(simdPathName(path)));
}
BENCHMARK(BM_Kernel)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->ArgNames({"view", "path"})
    ->Unit(benchmark::kMillisecond);

// The whole deep view, 1000 × 1000, through the row pipeline and drained as the render
// drains it (counts only). threads 0: every row on this thread.
void BM_PipelineDeep(benchmark::State& state) {
    PipelineOptions options;
    options.threads = static_cast<int>(state.range(0));
    options.simd = state.range(1) ? bestSimdPath() : SimdPath::Scalar;
    const ScanPlan plan = planOf(kDeep, true);
    int64_t passes = 0;
    for (auto _ : state) {
        RowPipeline pipeline(plan, options);
        for (int row = 0; row < plan.rowCount; ++row)
            passes += sum(pipeline.nextRow(), plan.columns);
    }
    const int cores = std::max(1, options.threads);
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes),
                                                    benchmark::Counter::kIsRate);
    state.counters["passes/s/core"] = benchmark::Counter(static_cast<double>(passes) / cores,
                                                         benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(options.threads) + " workers, " +
                   std::string(simdPathName(options.simd)));
}

void PipelineArguments(benchmark::internal::Benchmark* bench) {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bench->Args({0, 0})->Args({0, 1})->Args({all, 0})->Args({all, 1});
    if (all > 2) bench->Args({2, 1});
}
BENCHMARK(BM_PipelineDeep)
    ->Apply(PipelineArguments)
    ->ArgNames({"threads", "simd"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The measured machine, printed before the results.
void describeMachine() {
    for (SimdPath path : kPaths) {
        const CorePeak* peak = peakFor(path);
        if (!peak) continue;
        char text[200];
        std::snprintf(text, sizeof text,
                      "%.2f GHz; %d-lane vectors: %.2f multiplies and %.2f additions a cycle "
                      "=> peak %.2f G passes/s/core (7 multiplies and 7 additions a pass)",
                      peak->hertz / 1e9, peak->lanes, peak->multiplies, peak->additions,
                      peak->passesPerSecond() / 1e9);
        benchmark::AddCustomContext("peak " + std::string(simdPathName(path)), text);
    }
}

}  // namespace
}  // namespace quorvane::bench

int main(int argc, char** argv) {
    quorvane::bench::describeMachine();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
