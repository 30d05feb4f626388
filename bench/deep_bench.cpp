// Speed of the deep render: passes per second per core of the deep render's rows against
// the double kernel on the same view (a deep count's passes include those its series
// skipped: the figure is what a pass of the picture costs), the share of the render spent
// choosing the reference orbit and building its series, and whole 1000 × 1000 renders
// (counts only) at 1e22 and 1e40 on 2 cores and on all, each against the double kernel on
// the same pixels. Plain timing, best of 3 runs.
// Run: quorvane_deep_bench [SIZE [AMPLIFICATION...]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "engine/deep/deep_scan.h"
#include "engine/kernel.h"

namespace quorvane::deep::bench {
namespace {

// A point of the set (to about 1e-43), found by zooming onto the highest count.
const char* const kCentreX = "-0.674142096889396861399387601038445061109868977304660590079605";
const char* const kCentreY = "0.176126776477694977771993022712007711168747243120567710766267";
// Half the width of the view at amplification 1. Dividing by the amplification gives the
// half-width used by both grids, so 1e22 makes it 2.3e-22.
constexpr double kHalfBase = 4.6 / 2;

// Runs `work` three times and keeps the shortest time, the run least disturbed by other load. Work
// that adds up a total has to zero it at its own start, or the total would come out three times
// too large.
double secondsOf(const std::function<void()>& work) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Rows 0 .. rows-1 shared out to `threads` threads, each taking the next row not yet taken.
void eachRow(int rows, int threads, const std::function<void(int, int16_t*)>& row, int columns,
             std::vector<int16_t>& counts) {
    // The counter is the only thing the threads contend for: each row writes its own slice of
    // `counts`, so the results need no lock.
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // The atomic increment gives each row to exactly one thread, and a slow row holds up
            // only the thread that took it. A thread ends when it draws a number at or past
            // `rows`.
            for (int r = next++; r < rows; r = next++)
                row(r, counts.data() + static_cast<size_t>(r) * columns);
        });
    // The workers hold references to `next` and to the caller's arguments, so all must finish
    // before this function returns.
    for (std::thread& worker : workers) worker.join();
}

// The sum needs 64 bits: a million pixels near the 16-bit limit of 32767 come to about 3.3e10.
int64_t passesOf(const std::vector<int16_t>& counts) {
    int64_t passes = 0;
    for (int16_t c : counts) passes += c;
    return passes;
}

struct DoubleView {
    double xstr, dx, ystr, dy;
};

// At 1e22 the half-width 2.3e-22 is far below the spacing of doubles near 0.67 (about 1.1e-16), so
// `xc - half` rounds to `xc`, the steps come out 0 and all pixels share one point.
DoubleView doubleViewOf(double a, int size) {
    const double xc = Real::read(kCentreX, 256)->toDouble(), yc = Real::read(kCentreY, 256)->toDouble();
    const double half = kHalfBase / a;
    DoubleView view{xc - half, 0, yc - half, 0};
    view.dx = ((xc + half) - view.xstr) / size;
    view.dy = ((yc + half) - view.ystr) / size;
    return view;
}

// Takes the same centre texts and half-width as `doubleViewOf`, but passes the centre on as a
// 256-bit real instead of rounding it to a double.
DeepGrid gridOf(double a, int size) {
    return gridOfView(*Real::read(kCentreX, 256), *Real::read(kCentreY, 256), kHalfBase / a,
                      kHalfBase / a, size, size);
}

void kernelPerCore(double a, int size) {
    // Built outside the timed work, so the per-core rates leave out the reference orbit and
    // series.
    const DeepScan scan(gridOf(a, size));
    const DoubleView view = doubleViewOf(a, size);
    std::vector<int16_t> counts(size);
    // The 16 middle rows, 492 to 507 at size 1000. `size` must be at least 16 for them to lie
    // within the grid.
    const int first = size / 2 - 8;
    for (SimdPath path : kSimdPaths) {
        if (!simdPathAvailable(path)) continue;
        int64_t deepPasses = 0, doublePasses = 0;
        const double deepSeconds = secondsOf([&] {
            deepPasses = 0;
            for (int r = first; r < first + 16; ++r) {
                scan.rowCounts(path, r, counts.data());
                // The buffer holds a single row, so its counts are added before the next row
                // overwrites them.
                for (int16_t c : counts) deepPasses += c;
            }
        });
        const double doubleSeconds = secondsOf([&] {
            doublePasses = 0;
            for (int r = first; r < first + 16; ++r) {
                rowCounts(path, view.xstr, view.dx, view.ystr + r * view.dy, size, counts.data());
                for (int16_t c : counts) doublePasses += c;
            }
        });
        std::printf("  one core, %-4s: deep %6.3f G passes/s, double %6.3f G passes/s (%.2fx per pass)\n",
                    std::string(simdPathName(path)).c_str(), deepPasses / deepSeconds / 1e9,
                    doublePasses / doubleSeconds / 1e9,
                    (doublePasses / doubleSeconds) / (deepPasses / deepSeconds));
    }
}

void wholeRender(double a, int size, int threads) {
    const DoubleView view = doubleViewOf(a, size);
    std::vector<int16_t> counts(static_cast<size_t>(size) * size);
    double referenceSeconds = 0;
    // Every timed run builds its own scan, so the deep time includes the first stage as well as
    // the rows.
    const double deepSeconds = secondsOf([&] {
        const auto start = std::chrono::steady_clock::now();
        const DeepScan scan(gridOf(a, size));
        // Overwritten on each run, so it ends up holding the last run's first stage, while
        // `deepSeconds` is the shortest run.
        referenceSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        eachRow(size, threads, [&](int r, int16_t* row) { scan.rowCounts(bestSimdPath(), r, row); },
                size, counts);
    });
    // Must be summed here, because the double kernel's render below reuses `counts`.
    const int64_t deepPasses = passesOf(counts);
    // The timed scans are gone once their runs end, so an untimed one renders all rows again to
    // supply the statistics, read only after `eachRow` has joined its threads.
    const DeepScan scan(gridOf(a, size));
    eachRow(size, threads, [&](int r, int16_t* row) { scan.rowCounts(bestSimdPath(), r, row); }, size, counts);
    const DeepStats stats = scan.stats();
    const double doubleSeconds = secondsOf([&] {
        eachRow(size, threads, [&](int r, int16_t* row) {
            rowCounts(bestSimdPath(), view.xstr, view.dx, view.ystr + r * view.dy, size, row);
        }, size, counts);
    });
    const int64_t doublePasses = passesOf(counts);
    // The closing ratio is deep time over double time, so above 1 means the deep render is slower.
    // It compares whole renders, whereas the per-core line compares rates per pass.
    std::printf("  %2d threads: deep %7.1f ms (reference and series %.1f ms, %.1f %%; %lld pixels on in double, %lld row orbits,"
                " %lld uncertain (%.3f %%; %lld counted again without the series), %lld pixels with double-double deltas, %lld direct; series %d passes; mean count %.0f), double %6.1f ms (mean count %.0f): %.2fx the time\n",
                threads, deepSeconds * 1e3, referenceSeconds * 1e3, 100 * referenceSeconds / deepSeconds,
                static_cast<long long>(stats.continuedPixels), static_cast<long long>(stats.rowReferences), static_cast<long long>(stats.uncertainPixels), 100.0 * static_cast<double>(stats.uncertainPixels) / counts.size(),
                static_cast<long long>(stats.seriesRecounts), static_cast<long long>(stats.precisePixels), static_cast<long long>(stats.directPixels), stats.seriesPasses,
                static_cast<double>(deepPasses) / counts.size(), doubleSeconds * 1e3,
                static_cast<double>(doublePasses) / counts.size(), deepSeconds / doubleSeconds);
}

}  // namespace
}  // namespace quorvane::deep::bench

int main(int argc, char** argv) {
    using namespace quorvane::deep::bench;
    const int size = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int all = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<double> amplifications = {1e22, 1e40};
    // Given amplifications replace both defaults: `argv[2]` goes to index 0, and so on. With none
    // given, the loop below does not run and 1e22 and 1e40 stay.
    if (argc > 2) amplifications.assign(argc - 2, 0);
    for (int i = 2; i < argc; ++i) amplifications[i - 2] = std::atof(argv[i]);
    for (double a : amplifications) {
        std::printf("amplification %g, %d x %d:\n", a, size, size);
        kernelPerCore(a, size);
        for (int threads : {2, all}) wholeRender(a, size, threads);
    }
}
