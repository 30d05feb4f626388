// The first stage of a deep render (choosing the reference orbits and building the series,
// all before the first row is counted) against the number of digits of the typed centre:
// the same view typed with 40, 100 and 296 significant digits at 1e22 and 1e40, the grid as
// `quorvane-batch poster --precision deep` takes it. Wall time of the scan's construction,
// best of 5, on all the threads it starts, and what it chose. With --views, the views given
// as lines "AMPLIFICATION X Y" on standard input (as quorvane_deep_centre_search prints
// them, to far below the doubles' range) instead, and the centre's orbit with each pass at
// the bits it needs against all passes at the starting precision.
// Run: quorvane_first_stage_bench [SIZE] [--views < views]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "engine/deep/deep_scan.h"
#include "engine/deep/series.h"
#include "engine/poster.h"

namespace {

// The inlet point of the deep bench (to about 1e-43) and digits past it, so that the typed
// texts differ in length and not in the view they show.
const char* const kCentreX =
    "-0.674142096889396861399387601038445061109868977304660590079605"
    "3141592653589793238462643383279502884197169399375105820974944592307816406286208998628034"
    "8253421170679821480865132823066470938446095505822317253594081284811174502841027019385211"
    "0555964462294895493038196442881097566593344612847564823378678316527120190914";
const char* const kCentreY =
    "0.176126776477694977771993022712007711168747243120567710766267"
    "2718281828459045235360287471352662497757247093699959574966967627724076630353547594571382"
    "1785251664274274663919320030599218174135966290435729003342952605956307381323286279434907"
    "6323382988075319525101901157383418793070215408914993488416750924476146066808";

// The first `digits` significant digits of a centre text.
std::string digitsOf(const char* text, int digits) {
    std::string out;
    int seen = 0;
    bool leading = true;
    for (const char* p = text; *p != '\0' && seen < digits; ++p) {
        out += *p;
        if (*p >= '1' && *p <= '9') leading = false;
        if (*p >= '0' && *p <= '9' && !leading) ++seen;
    }
    return out;
}

template <typename Work>
double bestMs(Work&& work) {
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best * 1e3;
}

// The parts on their own: the orbit of the centre pixel from its start as the grid holds
// it (all the typed digits) and rounded to the precision the scan starts it with (what the
// pixels need), and the series along it.
void parts(const quorvane::deep::DeepGrid& grid) {
    using namespace quorvane::deep;
    const int column = grid.columns / 2, row = grid.rows / 2;
    const Real x = pixelX(grid, column), y = pixelY(grid, row);
    ReferenceOrbit orbit;
    const double typedMs = bestMs([&] { orbit = referenceOrbit(x, y, grid.xstr.bits() + 64); });
    const long typedBits = orbit.bits;
    const double neededMs = bestMs([&] { orbit = referenceOrbitAt(x, y, bitsForGrid(grid) + 64); });
    const double reach = column * std::fabs(grid.dx.toDouble());
    const double seriesMs = bestMs([&] { const OrbitSeries series(orbit, reach, reach); });
    std::printf("    centre orbit, %d passes: at the typed digits' %ld bits %.2f ms, at the"
                " pixels' %ld bits %.2f ms; its series %.2f ms\n",
                orbit.count, typedBits, typedMs, orbit.bits, neededMs, seriesMs);
}

// The first stage of each view read from standard input, and its centre's orbit rounded
// pass by pass to the bits it needs (the render's) and at its starting bits throughout.
int viewsFromInput(int size) {
    using namespace quorvane;
    for (std::string a, x, y; std::cin >> a >> x >> y;) {
        PosterView view;
        view.amplification = std::strtod(a.c_str(), nullptr);
        if (!std::isfinite(view.amplification)) view.wideAmplification = deep::readWideNumber(a);
        deep::DeepGrid grid;
        if (std::optional<Refusal> refusal = planDeepPoster(view, x, y, size, size, grid)) {
            std::fprintf(stderr, "%s: %s\n", a.c_str(), refusal->reason.c_str());
            return 2;
        }
        deep::DeepStats stats;
        const double firstMs = bestMs([&] { stats = deep::DeepScan(grid).stats(); });
        const int column = grid.columns / 2, row = grid.rows / 2;
        const deep::Real cx = deep::pixelX(grid, column), cy = deep::pixelY(grid, row);
        const long bits = deep::bitsForGrid(grid) + 64;
        deep::ReferenceOrbit orbit, full;
        const double fittedMs = bestMs([&] { orbit = deep::referenceOrbitAt(cx, cy, bits); });
        const double fullMs = bestMs(
            [&] { full = deep::referenceOrbitAt(cx, cy, bits, deep::PassBits::Full); });
        // The two orbits should be the same in every double (the fitted passes' roundings
        // stay far below a double's); any point that differs is printed as a count.
        int differing = orbit.count == full.count ? 0 : -1;
        for (int n = 0; differing >= 0 && n <= orbit.count; ++n)
            differing += orbit.points[n].x != full.points[n].x || orbit.points[n].y != full.points[n].y;
        std::printf("%-6s first stage %6.2f ms (reference %d passes, %d orbits tried, series %d"
                    " passes); centre orbit of %d passes from %ld bits: fitted %6.2f ms, full"
                    " %6.2f ms; %s\n",
                    a.c_str(), firstMs, stats.referenceCount, stats.referencesTried,
                    stats.seriesPasses, orbit.count, orbit.bits, fittedMs, fullMs,
                    differing == 0 ? "the same doubles"
                    : differing < 0 ? "COUNTS DIFFER" : (std::to_string(differing) + " points DIFFER").c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvane;
    const int size = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (argc > 2 && std::strcmp(argv[2], "--views") == 0) return viewsFromInput(size);
    for (double a : {1e22, 1e40}) {
        for (int digits : {40, 100, 296}) {
            PosterView view;
            view.amplification = a;
            deep::DeepGrid grid;
            if (std::optional<Refusal> refusal = planDeepPoster(
                    view, digitsOf(kCentreX, digits), digitsOf(kCentreY, digits), size, size, grid)) {
                std::fprintf(stderr, "%s\n", refusal->reason.c_str());
                return 2;
            }
            double best = 1e30;
            deep::DeepStats stats;
            for (int run = 0; run < 5; ++run) {
                const auto start = std::chrono::steady_clock::now();
                const deep::DeepScan scan(grid);
                best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                stats = scan.stats();
            }
            std::printf("%g, %3d digits (grid %4ld bits): first stage %6.2f ms; reference %d passes"
                        " of %d orbits tried, series %d passes\n",
                        a, digits, grid.xstr.bits(), best * 1e3, stats.referenceCount,
                        stats.referencesTried, stats.seriesPasses);
            parts(grid);
        }
    }
}
