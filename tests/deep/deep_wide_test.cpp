// Views whose pixels are closer than the doubles' range: their counts against the
// independent iteration of the exact points, on every instruction set, and the depth where
// the render refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/deep/deep_scan.h"
#include "engine/deep/delta_kernel.h"
#include "engine/deep/double_double.h"
#include "engine/deep/orbit.h"
#include "engine/deep/precise_count.h"
#include "engine/deep/wide_start.h"
#include "engine/deep/real.h"
#include "engine/deep/series.h"
#include "engine/kernel.h"
#include "engine/poster.h"
#include "oracle/deep_oracle.h"
#include "oracle/wide_centres.h"

namespace quorvane::deep {
namespace {

using namespace quorvane::deep::testing;

// The deep poster's grid of a square view of `size` pixels at the amplification `a` (a
// text, beyond the doubles' range or not).
DeepGrid wideGrid(const char* x, const char* y, const char* a, int size) {
    PosterView view;
    view.amplification = std::strtod(a, nullptr);
    if (!std::isfinite(view.amplification)) view.wideAmplification = readWideNumber(a);
    DeepGrid grid;
    EXPECT_FALSE(planDeepPoster(view, x, y, size, size, grid));
    return grid;
}

std::vector<int16_t> countsOf(const DeepScan& scan, SimdPath path) {
    const DeepGrid& grid = scan.grid();
    std::vector<int16_t> counts(static_cast<size_t>(grid.columns) * grid.rows);
    for (int row = 0; row < grid.rows; ++row)
        EXPECT_TRUE(scan.rowCounts(path, row, counts.data() + static_cast<size_t>(row) * grid.columns));
    return counts;
}

// A view at 1e600: its counts vary, its first passes are taken for the whole view at once,
// the pixels of its middle row (spread over several counts) are the oracle's, and every
// instruction set gives the same counts.
TEST(WideRange, AViewAt1e600IsTheOraclesOnEveryPath) {
    constexpr int kSize = 20;
    const DeepScan scan(wideGrid(k1e600X, k1e600Y, "1e600", kSize));
    const std::vector<int16_t> counts = countsOf(scan, SimdPath::Scalar);
    const auto [low, high] = std::minmax_element(counts.begin(), counts.end());
    EXPECT_LT(*low, *high) << "flat view";
    EXPECT_GT(scan.stats().seriesPasses, 10000);
    for (SimdPath path : kSimdPaths) {
        if (!simdPathAvailable(path)) continue;
        EXPECT_EQ(countsOf(scan, path), counts) << simdPathName(path);
    }
    const int row = kSize / 2;
    const std::vector<oracle::OracleCount> truth = oracle::gridCounts(scan.grid(), 0, row, 1);
    for (int column = 0; column < kSize; column += 3)
        EXPECT_EQ(counts[static_cast<size_t>(row) * kSize + column], truth[column].count)
            << "column " << column;
}

// Pixels the deltas of the view cannot decide (the reference sampled alone, no
// double-double counts below the doubles' range) are counted against orbits of their rows
// or directly, and are the oracle's.
TEST(WideRange, PixelsTheReferenceCannotDecideAreCountedAgain) {
    const DeepGrid grid = wideGrid(k1e300X, k1e300Y, "1e300", 6);
    const DeepScan scan(grid, {.searchSamples = 1, .preciseRowPixels = 0});
    std::vector<int16_t> truth;
    for (const oracle::OracleCount& c : oracle::gridCounts(grid)) truth.push_back(c.count);
    EXPECT_EQ(countsOf(scan, bestSimdPath()), truth);
}

// The double-double count from the linear stage, which decides the pixels whose double
// errors may have moved their escape, gives pixels spread over a view at 1e600 the oracle's
// counts, and so does the double stage with the double kernel.
TEST(WideRange, CountsFromTheLinearStageAreTheOracles) {
    constexpr int kSize = 16, kMiddle = kSize / 2;
    const DeepGrid grid = wideGrid(k1e600X, k1e600Y, "1e600", kSize);
    const ReferenceOrbit orbit = referenceOrbit(pixelX(grid, kMiddle), pixelY(grid, kMiddle));
    const WideStep step = wideStepOf(grid);
    const OrbitSeries linear(orbit, step, kMiddle, kMiddle, true);
    ASSERT_GT(linear.passes(), 10000);
    const PreciseOrbit precise = preciseOrbit(orbit);
    const PreciseStage stage = preciseStage(precise, step, kMiddle, kMiddle);
    EXPECT_GT(stage.passes, 10000);
    const DoubleDouble dx = preciseStepOf(grid.dx, step.exponent);
    const DoubleDouble dy = preciseStepOf(grid.dy, step.exponent);
    // Five pixels of one row: four counted side by side, one alone.
    constexpr int kRow = 11;
    const int columns[] = {0, 4, 9, 13, 15};
    std::vector<DoubleDouble> as;
    for (int column : columns) as.push_back(dd::multiply(dx, column - kMiddle));
    std::vector<PixelOutcome> wide(as.size());
    preciseWideCounts(precise, stage, as.data(), dd::multiply(dy, kRow - kMiddle), step.exponent,
                      static_cast<int>(as.size()), wide.data());
    const DeltaRow delta{&orbit, kMiddle, 0.0, 0.0, linear.row(kRow - kMiddle, kMiddle, 1.0, 0, 0)};
    for (size_t i = 0; i < as.size(); ++i) {
        const int16_t truth = oracle::checkedCount(pixelX(grid, columns[i]), pixelY(grid, kRow)).count;
        EXPECT_EQ(wide[i], PixelOutcome::counted(truth)) << "column " << columns[i];
        const PixelOutcome outcome = deltaCount(delta, columns[i]);
        if (outcome.isUncertain()) continue;
        EXPECT_EQ(outcome, PixelOutcome::counted(truth)) << "column " << columns[i];
    }
}

// The series' starts in double-double of a view at 1e600 (the linear stage and the terms of
// degree 1 and 2 carried in double-double beside the double series) are, for pixels spread
// over the view, within what their tangents claim of the pixels' own orbits, iterated in
// full precision, less the reference's.
TEST(WideRange, SeriesStartsInDoubleDoubleAreWithinTheErrorsTheyClaim) {
    constexpr int kSize = 20, kMiddle = kSize / 2;
    const DeepGrid grid = wideGrid(k1e600X, k1e600Y, "1e600", kSize);
    const ReferenceOrbit orbit = referenceOrbit(pixelX(grid, kMiddle), pixelY(grid, kMiddle));
    const Real x0 = pixelX(grid, kMiddle).withBits(orbit.bits), y0 = pixelY(grid, kMiddle).withBits(orbit.bits);
    const WideStep step = wideStepOf(grid);
    const OrbitSeries series(orbit, step, kMiddle, kMiddle, false);
    const OrbitSeries linear(orbit, step, kMiddle, kMiddle, true);
    const int passes = series.passes();
    ASSERT_GT(passes, linear.passes());
    const long bits = 2 * orbit.bits;
    const auto [cx, cy] = orbitPointAfter(x0, y0, passes, bits);
    const auto offsetOf = [](const Real& from, const Real& to) {
        const Real d = to - from;
        return DoubleDouble{d.toDouble(), (d - d.toDouble()).toDouble()};
    };
    for (int row : {0, 7, 19}) {
        const SeriesRowPrecision precision{preciseStepOf(pixelY(grid, row) - y0, step.exponent), {}, {}, 0};
        const SeriesRow start = series.row(row - kMiddle, kMiddle, 1.0, 0, 0, &precision);
        ASSERT_TRUE(start.hasPreciseStarts());
        for (int column : {0, 11, 19}) {
            const auto [x, y] = orbitPointAfter(pixelX(grid, column), pixelY(grid, row), passes, bits);
            const DoubleDouble u = offsetOf(cx, x), v = offsetOf(cy, y);
            const PreciseStart p =
                start.preciseStart(column, preciseStepOf(pixelX(grid, column) - x0, step.exponent));
            const double error = std::fabs(dd::toDouble(p.u - u)) + std::fabs(dd::toDouble(p.v - v));
            EXPECT_LT(error, (std::fabs(p.tangentX) + std::fabs(p.tangentY)) *
                                 (kErrorUnitsPerPass * (passes + 1)) * 0x1p-103)
                << "pixel " << column << ", " << row;
        }
    }
}

// The linear stage and the series built on another thread while their orbit is computed,
// pass by pass, are those of the finished orbit in every bit, their starts in double-double
// among them.
TEST(WideRange, TheSeriesFollowingTheOrbitIsTheFinishedOrbits) {
    constexpr int kSize = 20, kMiddle = kSize / 2;
    const DeepGrid grid = wideGrid(k1e600X, k1e600Y, "1e600", kSize);
    const WideStep step = wideStepOf(grid);
    OrbitFeed feed;
    OrbitSeries followed;
    std::thread follower([&] { followed = OrbitSeries(feed, step, kMiddle, kMiddle); });
    const Real x0 = pixelX(grid, kMiddle), y0 = pixelY(grid, kMiddle);
    const ReferenceOrbit orbit = referenceOrbitAt(x0, y0, bitsForGrid(grid) + 64, PassBits::Fitted, &feed);
    follower.join();
    ASSERT_FALSE(feed.dropped());
    const OrbitSeries finished(orbit, step, kMiddle, kMiddle, false);
    ASSERT_GT(finished.passes(), 0);
    EXPECT_EQ(followed.passes(), finished.passes());
    const auto startBits = [&](const OrbitSeries& series) {
        std::vector<uint64_t> bits;
        for (int row = 0; row < kSize; row += 3) {
            const SeriesRowPrecision precision{preciseStepOf(pixelY(grid, row) - y0, step.exponent), {}, {}, 0};
            const SeriesRow start = series.row(row - kMiddle, kMiddle, 1.0, 0, 0, &precision);
            for (int column = 0; column < kSize; column += 3) {
                const DeltaStart s = start.start(column);
                const PreciseStart p = start.preciseStart(column, preciseStepOf(pixelX(grid, column) - x0, step.exponent));
                for (double d : {s.u, s.v, s.tangentX, s.tangentY, p.u.hi, p.u.lo, p.v.hi, p.v.lo, p.tangentX, p.tangentY})
                    bits.push_back(std::bit_cast<uint64_t>(d));
            }
        }
        return bits;
    };
    EXPECT_EQ(startBits(followed), startBits(finished));
}

// A reference orbit whose later passes are rounded to fewer bits, as their growth allows, is
// the orbit carried at its starting bits throughout: the same count and doubles, and, held
// against the orbit at twice the bits, no farther from it (to within the 106 bits its points
// keep). Checked on the orbits of a view at 1e600 and one at 1e800, which fall from about
// 2100 and 2800 bits to a few hundred.
TEST(WideRange, PassesAtFewerBitsKeepTheOrbitOfItsStartingBits) {
    const auto precise = [](const ReferenceOrbit& orbit, int n) {
        return std::pair{orbit.points[n].x + orbit.lows[n].x, orbit.points[n].y + orbit.lows[n].y};
    };
    const auto twoSum = [](const ReferenceOrbit& a, const ReferenceOrbit& b, int n) {
        return std::fabs(dd::toDouble(dd::subtract(dd::quickTwoSum(a.points[n].x, a.lows[n].x),
                                                   dd::quickTwoSum(b.points[n].x, b.lows[n].x)))) +
               std::fabs(dd::toDouble(dd::subtract(dd::quickTwoSum(a.points[n].y, a.lows[n].y),
                                                   dd::quickTwoSum(b.points[n].y, b.lows[n].y))));
    };
    for (const auto& [x, y, a] : {std::tuple{k1e600X, k1e600Y, "1e600"}, std::tuple{k1e800X, k1e800Y, "1e800"}}) {
        const DeepGrid grid = wideGrid(x, y, a, 16);
        const Real x0 = pixelX(grid, 8), y0 = pixelY(grid, 8);
        const long bits = bitsForGrid(grid) + 64;
        const ReferenceOrbit fitted = referenceOrbitAt(x0, y0, bits);
        const ReferenceOrbit full = referenceOrbitAt(x0, y0, bits, PassBits::Full);
        const ReferenceOrbit truth = referenceOrbitAt(x0, y0, 2 * full.bits, PassBits::Full);
        ASSERT_EQ(fitted.bits, full.bits) << a;
        ASSERT_EQ(fitted.count, full.count) << a;
        ASSERT_EQ(truth.count, full.count) << a;
        EXPECT_GT(full.count, 20000) << a;
        int differing = 0;
        for (int n = 0; n <= full.count; ++n) {
            differing += fitted.points[n].x != full.points[n].x || fitted.points[n].y != full.points[n].y;
            const auto [px, py] = precise(truth, n);
            const double floor = 0x1p-100 * (std::fabs(px) + std::fabs(py) + 1);
            ASSERT_LE(twoSum(fitted, truth, n), 2 * twoSum(full, truth, n) + floor) << a << " pass " << n;
        }
        EXPECT_EQ(differing, 0) << a;
    }
}

// Pixel (900, 758) of the 1000 × 1000 view at 1e600 outlives the main reference (24473
// passes against 24368) and stretches its start by 2084 bits, more than the double-double
// holds and more than the 64 bits beyond its own growth the view's orbits keep: it is counted
// directly. That count starts from the bits the growth of its double-double count asks, not a
// quarter more than the view's orbits (which left every pass some 500 bits it did not need),
// is done in one try, and is the oracle's.
TEST(WideRange, APixelCountedDirectlyStartsAtTheBitsItsGrowthAsks) {
    constexpr int kSize = 1000, kRow = 758, kColumn = 900;
    const DeepScan scan(wideGrid(k1e600X, k1e600Y, "1e600", kSize));
    std::vector<int16_t> counts(kSize);
    ASSERT_TRUE(scan.rowCounts(bestSimdPath(), kRow, counts.data()));
    const DeepStats stats = scan.stats();
    ASSERT_EQ(stats.directPixels, 1);
    EXPECT_EQ(stats.directRetries, 0);
    EXPECT_GT(stats.directMostBits, stats.referenceBits);
    EXPECT_LT(stats.directMostBits, stats.referenceBits + stats.referenceBits / 8);
    EXPECT_EQ(counts[kColumn],
              oracle::checkedCount(pixelX(scan.grid(), kColumn), pixelY(scan.grid(), kRow)).count);
}

TEST(WideRange, TheRenderRefusesOnlyBeyond1e1200) {
    EXPECT_FALSE(stepTooFine(*Real::read("4.6e-1000", 128)));
    const std::optional<Refusal> refusal = stepTooFine(*Real::read("4.6e-1302", 128));
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->reason.find("4.6e-1302 apart, finer than the 1e-1200"), std::string::npos)
        << refusal->reason;
}

// Every pixel of views at 1e300, 1e600 and 1e800 is the oracle's.
class WideRangeSlow : public ::testing::TestWithParam<int> {};

TEST_P(WideRangeSlow, EveryPixelIsTheOracles) {
    const char* const centres[][3] = {{k1e300X, k1e300Y, "1e300"},
                                      {k1e600X, k1e600Y, "1e600"},
                                      {k1e800X, k1e800Y, "1e800"}};
    const char* const* c = centres[GetParam()];
    const DeepScan scan(wideGrid(c[0], c[1], c[2], 40));
    std::vector<int16_t> truth;
    for (const oracle::OracleCount& o : oracle::gridCounts(scan.grid())) truth.push_back(o.count);
    EXPECT_EQ(countsOf(scan, bestSimdPath()), truth);
}

INSTANTIATE_TEST_SUITE_P(Depths, WideRangeSlow, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace quorvane::deep
