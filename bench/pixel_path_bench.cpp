// Speed of the per-pixel path on one core, counts given: the render's path (the colour of
// a count looked up, the point stored straight into the surface's memory, the file's row
// laid out in memory and written once) against the path of the procedures one call per
// pixel (GETcolour, PSet, BinaryFile). Nanoseconds per pixel. Run: quorvane_pixel_bench.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/colour_ramp.h"
#include "engine/render_io.h"
#include "engine/row_pipeline.h"
#include "engine/state.h"
#include "engine/surface.h"
#include "export/picture_file.h"
#include "support/word_writer.h"
#include "views.h"

namespace quorvane::bench {
namespace {

// Both benchmarks and the fixture share this height: it sizes the counts, the surface and the
// pixel total behind ns/pixel, so changing it here keeps them in step.
constexpr int kRows = 64;

// The start-up view's middle rows, whose counts vary as a picture's do.
std::vector<int16_t> startUpCounts(const ScanPlan& plan) {
    std::vector<int16_t> counts(static_cast<size_t>(kRows) * plan.columns);
    // The band is centred on the plan's middle row: with a rowCount of 1000 it covers rows 468 to
    // 531. A plan of fewer than 64 rows would give negative row numbers.
    for (int r = 0; r < kRows; ++r)
        computeRowCounts(plan, static_cast<int16_t>(plan.rowCount / 2 - kRows / 2 + r),
                         counts.data() + static_cast<size_t>(r) * plan.columns);
    return counts;
}

struct QuietMessages final : MessageSink {
    void message(const std::string&) override {}
};

// The members are initialised in the order declared, and counts is computed from plan, so plan has
// to stay above it.
struct Fixture {
    ScanPlan plan = planOf(kStartUp.xcenter, kStartUp.ycenter, kStartUp.amplification,
                           kStartUp.size, true);
    std::vector<int16_t> counts = startUpCounts(plan);
    Surface surface;
    QuietMessages messages;
    PictureTarget target;
    PictureView view;
    PictureFile file;

    Fixture() {
        char directory[] = "/tmp/quorvane-pixel-bench-XXXXXX";
        // mkdtemp fills in the X's in place, which is why the name is a writable array. The slash
        // is added because file names are appended directly to the directory.
        target = {std::string(mkdtemp(directory)) + "/", "bench", true};
        surface.setScale(static_cast<float>(plan.columns), static_cast<float>(kRows));
        view.width = surface.ScaleWidth();
        view.height = surface.ScaleHeight();
        view.picture = 1;
        view.ampl = 1;
        file.BinaryFile_Init(target, view, messages);
    }
    // rmdir removes only an empty directory, so the file is closed and unlinked first, and a
    // benchmark that adds a file of its own must delete it before the fixture goes.
    ~Fixture() {
        file.close(messages);
        ::unlink(pictureFilePath(target, view).c_str());
        ::rmdir(target.directory.c_str());
    }
    const int16_t* row(int r) const { return counts.data() + static_cast<size_t>(r) * plan.columns; }
};

void BM_RenderPixelPath(benchmark::State& bench) {
    Fixture f;
    const ColourTable& table = colourTable();
    std::vector<uint32_t> colours(f.plan.columns);
    for (auto _ : bench) {
        for (int r = 0; r < kRows; ++r) {
            const int16_t* counts = f.row(r);
            uint32_t* pixels = f.surface.rowPixels(r);
            for (int c = 0; c < f.plan.columns; ++c) {
                // The bare table value is kept for the file's row, while the surface's copy also
                // gets the opaque bits.
                colours[c] = table[counts[c]];
                pixels[c] = colours[c] | Surface::kOpaque;
            }
            f.file.appendRow(colours.data(), f.plan.columns, f.messages);
        }
        // Makes the compiler treat the stored pixels as read, so it cannot drop the stores.
        benchmark::ClobberMemory();
    }
    // The inverted rate is seconds per pixel: 64,000 pixels in 128 microseconds give 2e-9, which
    // the console shows as 2n.
    bench.counters["ns/pixel"] = benchmark::Counter(
        static_cast<double>(bench.iterations()) * kRows * f.plan.columns,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CallPerPixelPath(benchmark::State& bench) {
    Fixture f;
    const Palette palette = SETTABLES();
    std::vector<uint8_t> bytes;
    OutputFile out;
    const std::string path = f.target.directory + "per-pixel.bmp";
    for (auto _ : bench) {
        // Opening, writing and closing the file fall inside the timing here; clear() keeps the
        // buffer's capacity for the next iteration.
        out.open(path);
        bytes.clear();
        testing::WordWriter writer(f.plan.columns, testing::AppendWords{&bytes});
        for (int r = 0; r < kRows; ++r) {
            const int16_t* counts = f.row(r);
            for (int c = 0; c < f.plan.columns; ++c) {
                const RampColour pixel = GETcolour(palette, counts[c]);
                f.surface.PSet(static_cast<float>(c), static_cast<float>(r), pixel.colour);
                writer.BinaryFile(pixel.rgbval, c == f.plan.columns - 1);
            }
        }
        out.write(bytes.data(), bytes.size());
        out.close();
    }
    ::unlink(path.c_str());
    bench.counters["ns/pixel"] = benchmark::Counter(
        static_cast<double>(bench.iterations()) * kRows * f.plan.columns,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RenderPixelPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallPerPixelPath)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane::bench

BENCHMARK_MAIN();
