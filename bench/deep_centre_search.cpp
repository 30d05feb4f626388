// Centres for deep views the tests do not hold: from a view, the program's own deep render
// of a small grid picks its longest lived pixel (below the cap) as the next centre, and the
// amplification grows by a factor, step by step down to a depth. Prints the centre at every
// step whose amplification is a power of ten in `every` (e.g. 100: 1e100, 1e200, ...).
// Run: quorvane_deep_centre_search X Y DECADES_PER_STEP LAST_DECADE [EVERY [SIZE [FIRST]]]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/deep/deep_scan.h"
#include "engine/kernel.h"
#include "engine/poster.h"

namespace {

using namespace quorvane;

// The pixel of the grid that lives longest below the cap, nearest the middle among equals.
std::pair<int, int> longestLived(const deep::DeepScan& scan, int size, int& count) {
    std::vector<int16_t> counts(static_cast<size_t>(size) * size);
    for (int row = 0; row < size; ++row)
        scan.rowCounts(bestSimdPath(), row, counts.data() + static_cast<size_t>(row) * size);
    std::pair<int, int> best{size / 2, size / 2};
    count = 0;
    long bestDistance = 0;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            const int c = counts[static_cast<size_t>(row) * size + column];
            const long distance = (column - size / 2L) * (column - size / 2L) + (row - size / 2L) * (row - size / 2L);
            if (c >= 32767 || c < count || (c == count && distance >= bestDistance)) continue;
            count = c;
            best = {column, row};
            bestDistance = distance;
        }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s X Y DECADES_PER_STEP LAST_DECADE [EVERY [SIZE [FIRST]]]\n", argv[0]);
        return 2;
    }
    std::string x = argv[1], y = argv[2];
    const int stepDecades = std::atoi(argv[3]), last = std::atoi(argv[4]);
    const int every = argc > 5 ? std::atoi(argv[5]) : 100;
    const int size = argc > 6 ? std::atoi(argv[6]) : 48;
    const int first = argc > 7 ? std::atoi(argv[7]) : stepDecades;
    for (int decade = first; decade <= last; decade += stepDecades) {
        PosterView view;
        view.amplification = decade <= 300 ? std::strtod(("1e" + std::to_string(decade)).c_str(), nullptr) : INFINITY;
        if (decade > 300) view.wideAmplification = deep::Real::read("1e" + std::to_string(decade), 128);
        deep::DeepGrid grid;
        if (std::optional<Refusal> refusal = planDeepPoster(view, x, y, size, size, grid)) {
            std::fprintf(stderr, "1e%d: %s\n", decade, refusal->reason.c_str());
            return 1;
        }
        const deep::DeepScan scan(grid);
        int count = 0;
        const auto [column, row] = longestLived(scan, size, count);
        const int digits = decade + 12;
        x = deep::pixelX(grid, column).decimal(digits);
        y = deep::pixelY(grid, row).decimal(digits);
        std::fprintf(stderr, "1e%d: longest lived %d at (%d, %d)\n", decade, count, column, row);
        if (decade % every == 0) std::printf("1e%d %s %s\n", decade, x.c_str(), y.c_str());
        std::fflush(stdout);
    }
    return 0;
}
