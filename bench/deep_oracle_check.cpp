// Every pixel of a deep view against the independent iteration of its exact point: the
// pixels whose counts differ, with how near their escape came to a tie, and what the deep
// render did to decide its pixels (the share counted again because their errors may have
// moved their escape). The grid is the one `quorvane-batch poster --precision deep` takes
// for the same centre texts, amplification and size.
// Run: quorvane_deep_oracle_check X Y AMPLIFICATION [SIZE [THREADS]] (AMPLIFICATION may be
// beyond the doubles' range, as 1e600)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/deep/deep_scan.h"
#include "engine/kernel.h"
#include "engine/poster.h"
#include "oracle/deep_oracle.h"

int main(int argc, char** argv) {
    using namespace quorvane;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s X Y AMPLIFICATION [SIZE [THREADS]]\n", argv[0]);
        return 2;
    }
    const int size = argc > 4 ? std::atoi(argv[4]) : 200;
    const int threads = argc > 5 ? std::atoi(argv[5]) : 0;
    PosterView view;
    view.amplification = std::strtod(argv[3], nullptr);
    // An amplification beyond the doubles' range (1e600) is carried as a real.
    if (!std::isfinite(view.amplification)) view.wideAmplification = deep::Real::read(argv[3], 128);
    deep::DeepGrid grid;
    if (std::optional<Refusal> refusal = planDeepPoster(view, argv[1], argv[2], size, size, grid)) {
        std::fprintf(stderr, "%s\n", refusal->reason.c_str());
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const deep::DeepScan scan(grid);
    std::vector<int16_t> counts(static_cast<size_t>(size) * size);
    for (int row = 0; row < size; ++row)
        scan.rowCounts(bestSimdPath(), row, counts.data() + static_cast<size_t>(row) * size);
    const double deepSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<oracle::OracleCount> truth = oracle::gridCounts(grid, threads);
    int wrong = 0, ties = 0;
    long long passes = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        passes += truth[i].count;
        if (counts[i] == truth[i].count) continue;
        ++wrong;
        // The true x² + y² at the pass the render took for the escape (or at the true escape,
        // which the render missed) tells a tie from a wrong orbit.
        const int16_t at = std::min(counts[i], truth[i].count);
        const double radius2 =
            oracle::iterate(deep::pixelX(grid, static_cast<int>(i % size)),
                            deep::pixelY(grid, static_cast<int>(i / size)), 2 * truth[i].bits, at)
                .radius2;
        const bool tie = radius2 > 20 / 1.02 && radius2 < 20 * 1.02;
        ties += tie;
        std::printf("r[%zu,%zu] = %d, true %d (true x²+y² %.4g at pass %d; %s)\n", i / size,
                    i % size, counts[i], truth[i].count, radius2, at, tie ? "near-tie" : "gross");
    }
    const deep::DeepStats stats = scan.stats();
    std::printf("%d of %zu pixels wrong (%d near-ties); mean count %.0f; deep render %.3f s on one thread\n",
                wrong, counts.size(), ties, static_cast<double>(passes) / counts.size(), deepSeconds);
    std::printf("reference (%d, %d) %d passes, series %d passes; %lld uncertain (%.3f %% of the view; "
                "%lld again from the series in double-double, %lld without the series), %lld with double-double deltas from the first pass, %lld direct, "
                "%lld row orbits\n",
                stats.referenceColumn, stats.referenceRow, stats.referenceCount, stats.seriesPasses,
                static_cast<long long>(stats.uncertainPixels),
                100.0 * static_cast<double>(stats.uncertainPixels) / counts.size(),
                static_cast<long long>(stats.seriesPrecise), static_cast<long long>(stats.seriesRecounts),
                static_cast<long long>(stats.precisePixels),
                static_cast<long long>(stats.directPixels), static_cast<long long>(stats.rowReferences));
    return wrong == 0 ? 0 : 1;
}
