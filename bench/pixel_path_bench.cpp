// Speed of the per-pixel path on one core, counts given: the render's path (the colour of
// a count looked up, the point stored straight into the surface's memory, the file's row
// laid out in memory and written once) against the path of the procedures one call per
// pixel (GETcolour, PSet, BinaryFile). Nanoseconds per pixel. Run: quorvane_pixel_bench.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/colour_ramp.h"
#include "engine/host.h"
#include "engine/row_pipeline.h"
#include "engine/state.h"
#include "engine/surface.h"
#include "export/picture_file.h"
#include "views.h"

namespace quorvane::bench {
namespace {

constexpr int kRows = 64;

// The start-up view's middle rows, whose counts vary as a picture's do.
std::vector<int16_t> startUpCounts(const ScanPlan& plan) {
    std::vector<int16_t> counts(static_cast<size_t>(kRows) * plan.columns);
    for (int r = 0; r < kRows; ++r)
        computeRowCounts(plan, static_cast<int16_t>(plan.rowCount / 2 - kRows / 2 + r),
                         counts.data() + static_cast<size_t>(r) * plan.columns);
    return counts;
}

// The panel texts the file writer reads, saving into a scratch file.
struct ScratchPanel final : PanelTexts {
    std::string directory;
    std::string text(Box box) const override {
        return box == Box::Tdirname ? directory : box == Box::Tflname ? "bench" : "";
    }
    void setText(Box, const std::string&) override {}
    std::string fileSwitchCaption() const override { return "Yes"; }
    void setEndCaption(const std::string&) override {}
    void message(const std::string&) override {}
};

struct Fixture {
    ScanPlan plan = planOf(kStartUp.xcenter, kStartUp.ycenter, kStartUp.amplification,
                           kStartUp.size, true);
    std::vector<int16_t> counts = startUpCounts(plan);
    ProgramState state;
    Surface surface;
    ScratchPanel panel;
    PictureFile file;

    Fixture() {
        char directory[] = "/tmp/quorvane-pixel-bench-XXXXXX";
        panel.directory = std::string(mkdtemp(directory)) + "/";
        SETTABLES(state);
        surface.setScale(static_cast<float>(plan.columns), static_cast<float>(kRows));
        state.scalewidth = surface.ScaleWidth();
        state.scaleheight = surface.ScaleHeight();
        state.picture = 1;
        state.curampl = 1;
        file.BinaryFile_Init(state, panel);
    }
    ~Fixture() {
        file.close(state, panel);
        ::unlink(state.flname.c_str());
        ::rmdir(panel.directory.c_str());
    }
    const int16_t* row(int r) const { return counts.data() + static_cast<size_t>(r) * plan.columns; }
};

void BM_RenderPixelPath(benchmark::State& bench) {
    Fixture f;
    const ColourTable table(f.state);
    std::vector<uint32_t> colours(f.plan.columns);
    for (auto _ : bench) {
        for (int r = 0; r < kRows; ++r) {
            const int16_t* counts = f.row(r);
            uint32_t* pixels = f.surface.rowPixels(r);
            for (int c = 0; c < f.plan.columns; ++c) {
                colours[c] = table[counts[c]];
                pixels[c] = colours[c] | Surface::kOpaque;
            }
            f.file.appendRow(f.state, colours.data(), f.plan.columns, f.panel);
        }
        benchmark::ClobberMemory();
    }
    bench.counters["ns/pixel"] = benchmark::Counter(
        static_cast<double>(bench.iterations()) * kRows * f.plan.columns,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CallPerPixelPath(benchmark::State& bench) {
    Fixture f;
    for (auto _ : bench) {
        for (int r = 0; r < kRows; ++r) {
            const int16_t* counts = f.row(r);
            f.state.lastcol = 0;
            for (int c = 0; c < f.plan.columns; ++c) {
                if (c == f.plan.columns - 1) f.state.lastcol = 1;
                GETcolour(f.state, f.surface, counts[c]);
                f.surface.PSet(static_cast<float>(c), static_cast<float>(r), f.state.colour);
                f.file.BinaryFile(f.state);
            }
        }
        f.file.close(f.state, f.panel);  // the bytes gathered by BinaryFile reach the file
        bench.PauseTiming();
        f.file.BinaryFile_Init(f.state, f.panel);
        bench.ResumeTiming();
    }
    bench.counters["ns/pixel"] = benchmark::Counter(
        static_cast<double>(bench.iterations()) * kRows * f.plan.columns,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RenderPixelPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallPerPixelPath)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane::bench

BENCHMARK_MAIN();
