/*
 * Counts the passes a point takes to leave the circle of squared radius 20, in MPFR arithmetic,
 * and backs the count with a second run at twice the bits. gridCounts deals rows out to threads,
 * which pass each pixel to checkedCount, and that calls iterate at growing precision. The threads
 * share an atomic row counter and the result vector, where a row's elements are written by the one
 * thread that took the row.
 */
#include "oracle/deep_oracle.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace quorvane::oracle {
namespace {

constexpr long kMostBits = 1L << 16;

}  // namespace

// The map written as x' = x² - y² - 0.9·xy(x - y) - 0.7, y' = 2xy + 0.27, each operation
// rounded to nearest at `bits`; the constants are the program's doubles.
OracleCount iterate(const deep::Real& x0, const deep::Real& y0, long bits, int passes) {
    mpfr_t x, y, xx, yy, xy, t;
    for (mpfr_ptr v : {x, y, xx, yy, xy, t}) mpfr_init2(v, bits);
    mpfr_set(x, x0.raw(), MPFR_RNDN);
    mpfr_set(y, y0.raw(), MPFR_RNDN);
    OracleCount result;
    result.bits = bits;
    for (;;) {
        ++result.count;
        mpfr_sqr(xx, x, MPFR_RNDN);
        mpfr_sqr(yy, y, MPFR_RNDN);
        mpfr_mul(xy, x, y, MPFR_RNDN);
        mpfr_sub(t, x, y, MPFR_RNDN);
        mpfr_mul(t, t, xy, MPFR_RNDN);
        mpfr_mul_d(t, t, 0.9, MPFR_RNDN);
        // x can be overwritten here: the new y needs only xy, taken from the old pair.
        mpfr_sub(x, xx, yy, MPFR_RNDN);
        mpfr_sub(x, x, t, MPFR_RNDN);
        mpfr_add_d(x, x, -0.7, MPFR_RNDN);
        mpfr_mul_2ui(y, xy, 1, MPFR_RNDN);
        mpfr_add_d(y, y, 0.27, MPFR_RNDN);
        mpfr_sqr(xx, x, MPFR_RNDN);
        mpfr_sqr(yy, y, MPFR_RNDN);
        mpfr_add(t, xx, yy, MPFR_RNDN);
        result.radius2Before = result.radius2;
        result.radius2 = mpfr_get_d(t, MPFR_RNDN);
        // The test uses t itself, since its double can round up to 20 from just below. The cap of
        // 32767 is the most an int16_t count holds.
        if (mpfr_cmp_ui(t, 20) >= 0 || result.count >= std::min(passes, 32767)) break;
    }
    for (mpfr_ptr v : {x, y, xx, yy, xy, t}) mpfr_clear(v);
    return result;
}

OracleCount checkedCount(const deep::Real& x0, const deep::Real& y0) {
    long bits = std::max(x0.bits(), y0.bits()) + 256;
    OracleCount low = iterate(x0, y0, bits);
    for (;;) {
        const OracleCount high = iterate(x0, y0, 2 * bits);
        // Coordinates of 53 bits are run at 309 and 618 bits, then, if the counts differ, at 618
        // and 1236, reusing the higher run. Once that run has kMostBits or more, its count is
        // returned regardless.
        if (high.count == low.count || 2 * bits >= kMostBits) return {high.count, high.radius2, high.radius2Before, bits};
        low = high;
        bits *= 2;
    }
}

std::vector<OracleCount> gridCounts(const deep::DeepGrid& grid, int threads, int firstRow,
                                    int rows) {
    if (rows < 0) rows = grid.rows - firstRow;
    std::vector<OracleCount> counts(static_cast<size_t>(grid.columns) * rows);
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int row = next++; row < rows; row = next++) {
            const deep::Real y = deep::pixelY(grid, firstRow + row);
            for (int column = 0; column < grid.columns; ++column)
                counts[static_cast<size_t>(row) * grid.columns + column] =
                    checkedCount(deep::pixelX(grid, column), y);
        }
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread works too.
    for (int t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    return counts;
}

}  // namespace quorvane::oracle
