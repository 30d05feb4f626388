// Speed of deep views below the doubles' range against a shallower view of the same family:
// each view's deep render of SIZE × SIZE (counts only) on THREADS threads, its first stage
// (reference orbits and series) apart, and what the render did to decide its pixels. The
// views are given as lines "AMPLIFICATION X Y" on standard input (as
// quorvane_deep_centre_search prints them); they are timed in turn, ROUNDS times over, so
// that a change in the machine's load falls on all of them alike.
// Run: quorvane_deep_wide_bench [SIZE [THREADS [ROUNDS]]] < views
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/deep/deep_scan.h"
#include "engine/kernel.h"
#include "engine/poster.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

struct View {
    std::string amplification, x, y;
};

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The counts of every row, shared out to `threads` threads; their mean.
double countRows(const deep::DeepScan& scan, int size, int threads) {
    std::vector<int16_t> counts(static_cast<size_t>(size) * size);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int row; (row = next.fetch_add(1)) < size;)
                scan.rowCounts(bestSimdPath(), row, counts.data() + static_cast<size_t>(row) * size);
        });
    for (std::thread& worker : workers) worker.join();
    double sum = 0;
    for (int16_t c : counts) sum += c;
    return sum / static_cast<double>(counts.size());
}

void timeView(const View& v, int size, int threads) {
    PosterView view;
    view.amplification = std::strtod(v.amplification.c_str(), nullptr);
    if (!std::isfinite(view.amplification)) view.wideAmplification = deep::readWideNumber(v.amplification);
    deep::DeepGrid grid;
    if (std::optional<Refusal> refusal = planDeepPoster(view, v.x, v.y, size, size, grid)) {
        std::printf("%s: %s\n", v.amplification.c_str(), refusal->reason.c_str());
        return;
    }
    const Clock::time_point start = Clock::now();
    const deep::DeepScan scan(std::move(grid));
    const double first = since(start);
    const double mean = countRows(scan, size, threads);
    const double total = since(start);
    const deep::DeepStats s = scan.stats();
    const double decades = std::log10(std::strtod(("1" + v.amplification.substr(v.amplification.find('e'))).c_str(), nullptr));
    std::printf("%-7s %.3f s (first stage %.3f s); mean count %.0f (%.1f a decade); reference %d "
                "passes, series %d, %d orbits tried; %lld uncertain, %lld from the series in double-double, %lld recounted, %lld double-double, %lld direct "
                "(%lld tried again, at most %ld bits first), %lld row orbits\n",
                v.amplification.c_str(), total, first, mean,
                std::isfinite(decades) ? mean / decades : mean / std::stod(v.amplification.substr(v.amplification.find('e') + 1)),
                s.referenceCount, s.seriesPasses, s.referencesTried, static_cast<long long>(s.uncertainPixels),
                static_cast<long long>(s.seriesPrecise), static_cast<long long>(s.seriesRecounts),
                static_cast<long long>(s.precisePixels), static_cast<long long>(s.directPixels),
                static_cast<long long>(s.directRetries), s.directMostBits,
                static_cast<long long>(s.rowReferences));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency());
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 2;
    std::vector<View> views;
    for (View v; std::cin >> v.amplification >> v.x >> v.y;) views.push_back(v);
    for (int round = 0; round < rounds; ++round)
        for (const View& v : views) timeView(v, size, threads);
    return 0;
}
