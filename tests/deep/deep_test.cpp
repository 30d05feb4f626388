// The deep render against an independent arbitrary-precision iteration of every pixel, the
// delta map against the exact difference of the map, and the sameness of the counts on
// every instruction set and thread count.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/deep/deep_scan.h"
#include "engine/deep/delta_kernel.h"
#include "engine/deep/delta_step.h"
#include "engine/deep/double_double.h"
#include "engine/deep/orbit.h"
#include "engine/deep/precise_count.h"
#include "engine/deep/real.h"
#include "engine/deep/series.h"
#include "engine/iteration.h"
#include "engine/poster.h"
#include "oracle/deep_oracle.h"

namespace quorvane::deep {
namespace {

// Points of the set found by zooming again and again onto the highest count; the digits
// place them to about 1e-31 (kShore) and 1e-43 (the others).
const char* const kShore[2] = {"0.411708100699867399387491586124634075010156621950375782409739",
                               "-0.207455251457167327611499748379865294914405510037307695528145"};
const char* const kInlet[2] = {"-0.674142096889396861399387601038445061109868977304660590079605",
                               "0.176126776477694977771993022712007711168747243120567710766267"};
const char* const kCape[2] = {"0.551900791501063515246599122844099891510682781310203941652266",
                              "-0.434040552021813991120101170281557573331659122670377684181232"};

// A centre at 1e60 in a spiral whose series skips most passes.
const char* const kSpiral[2] = {
    "-0.12270342567521903104991342316938889676888651863655047345448301170278267181921785",
    "0.31989632050972917597734331905330121868077862723530118467284980002962439643759092"};

// A view centre at 1e8 with a pixel whose orbit lingers near the set after it leaves the
// reference's.
const char* const kLingering[2] = {"-1.184852407473781230547", "0.198289272599200496178"};

constexpr double kBaseSize = 4.6;  // the start-up view's width and height

Real readReal(const char* text) { return *Real::read(text, 512); }

// The grid of a square view of `size` pixels at amplification `a`, as the double render
// derives it from the centre and the base view.
DeepGrid gridAt(const char* const centre[2], double a, int size) {
    return gridOfView(readReal(centre[0]), readReal(centre[1]), (kBaseSize / 2) / a,
                      (kBaseSize / 2) / a, size, size);
}

// The independent iteration of the exact point, checked against itself at twice the bits.
int16_t oracleCount(const Real& x0, const Real& y0) { return oracle::checkedCount(x0, y0).count; }

std::vector<int16_t> deepCounts(const DeepScan& scan, SimdPath path) {
    const DeepGrid& grid = scan.grid();
    std::vector<int16_t> counts(static_cast<size_t>(grid.columns) * grid.rows);
    for (int row = 0; row < grid.rows; ++row)
        EXPECT_TRUE(scan.rowCounts(path, row, counts.data() + static_cast<size_t>(row) * grid.columns));
    return counts;
}

std::vector<int16_t> oracleCounts(const DeepGrid& grid) {
    std::vector<int16_t> counts;
    for (const oracle::OracleCount& c : oracle::gridCounts(grid)) counts.push_back(c.count);
    return counts;
}

struct DeepCase {
    const char* name;
    const char* const* centre;
    double amplification;
    int size;
};

void PrintTo(const DeepCase& c, std::ostream* out) { *out << c.name; }

// At most 0.1 % of the pixels may differ from the oracle, and the view must show more than
// one count (a flat view would prove nothing).
void expectAgreesWithOracle(const DeepCase& c) {
    const DeepGrid grid = gridAt(c.centre, c.amplification, c.size);
    ASSERT_FALSE(deepRefusal(grid));
    const DeepScan scan(gridAt(c.centre, c.amplification, c.size));
    const std::vector<int16_t> deep = deepCounts(scan, bestSimdPath());
    const std::vector<int16_t> oracle = oracleCounts(grid);
    size_t differing = 0;
    std::string where;
    for (size_t i = 0; i < deep.size(); ++i) {
        if (deep[i] == oracle[i]) continue;
        ++differing;
        if (differing <= 8)
            where += " (" + std::to_string(i % c.size) + ", " + std::to_string(i / c.size) +
                     "): " + std::to_string(deep[i]) + " for " + std::to_string(oracle[i]) + ";";
    }
    const auto [low, high] = std::minmax_element(oracle.begin(), oracle.end());
    EXPECT_LT(*low, *high) << "flat view";
    EXPECT_LE(static_cast<double>(differing), 0.001 * static_cast<double>(deep.size()))
        << differing << " of " << deep.size() << " pixels differ:" << where << " counts " << *low << " to "
        << *high << "; reference (" << scan.stats().referenceColumn << ", "
        << scan.stats().referenceRow << ") count " << scan.stats().referenceCount;
}

class DeepAgainstOracle : public testing::TestWithParam<DeepCase> {};

TEST_P(DeepAgainstOracle, AtMostOnePixelInAThousandDiffers) { expectAgreesWithOracle(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    SmallViews, DeepAgainstOracle,
    testing::Values(DeepCase{"shore_1e8", kShore, 1e8, 16}, DeepCase{"inlet_1e16", kInlet, 1e16, 16},
                    DeepCase{"cape_1e24", kCape, 1e24, 12}, DeepCase{"shore_1e30", kShore, 1e30, 12},
                    DeepCase{"inlet_1e40", kInlet, 1e40, 12}),
    [](const auto& info) { return std::string(info.param.name); });

class DeepAgainstOracleSlow : public testing::TestWithParam<DeepCase> {};

TEST_P(DeepAgainstOracleSlow, AtMostOnePixelInAThousandDiffers) {
    expectAgreesWithOracle(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    LargerViews, DeepAgainstOracleSlow,
    testing::Values(DeepCase{"shore_1e8", kShore, 1e8, 48}, DeepCase{"shore_1e13", kShore, 1e13, 48},
                    DeepCase{"inlet_1e22", kInlet, 1e22, 48}, DeepCase{"cape_1e30", kCape, 1e30, 48},
                    DeepCase{"inlet_1e40", kInlet, 1e40, 48}, DeepCase{"cape_1e40", kCape, 1e40, 48}),
    [](const auto& info) { return std::string(info.param.name); });

// A pixel of a view at 1e60 whose series start was the sum of terms 46 times its size:
// its errors were 1e-11 of it, not the 2^-50 once assumed, and its orbit ended O(1) away
// from the true one (an escape reported at 2598 where the true x² + y² was 0.53). It is now
// flagged and counted again: its true count, from the oracle, is 2614.
TEST(DeepScan, ASeriesStartWhoseTermsCancelIsCountedAgain) {
    PosterView view;
    view.amplification = 1e60;
    DeepGrid grid;
    ASSERT_FALSE(planDeepPoster(view, kSpiral[0], kSpiral[1], 200, 200, grid));
    const DeepScan scan(grid);
    std::vector<int16_t> counts(200);
    ASSERT_TRUE(scan.rowCounts(bestSimdPath(), 48, counts.data()));
    EXPECT_EQ(counts[47], 2614);
    EXPECT_GT(scan.stats().seriesPasses, 2000);
}

// Pixels the render once counted wrong on views the tests did not hold, each the truth of
// the oracle: two whose series starts, their linear terms carried in double, were further
// from the true deltas than the passes' errors were taken to be; and one whose
// double-double count started from its column times the pixel step, which is only within
// 2^-64 of a step of the grid's position of the pixel (the double-double count then ended
// an orbit 0.06 away from the true one, and took the escape of a point inside).
TEST(DeepScan, PixelsOnceWrongAreTheOracles) {
    struct Case {
        const char *x, *y;
        double amplification;
        int size, column, row;
        int16_t count;
    };
    const Case cases[] = {
        {kSpiral[0], kSpiral[1], 1e22, 300, 179, 172, 1460},
        {kSpiral[0], kSpiral[1], 1e40, 300, 118, 120, 2024},
        {"0.285997118807482749722593406249269678126566875",
         "-0.521651299841863498402992843751581077497139375", 1e40, 200, 8, 112, 1967}};
    for (const Case& c : cases) {
        PosterView view;
        view.amplification = c.amplification;
        DeepGrid grid;
        ASSERT_FALSE(planDeepPoster(view, c.x, c.y, c.size, c.size, grid));
        const DeepScan scan(grid);
        std::vector<int16_t> counts(static_cast<size_t>(c.size));
        ASSERT_TRUE(scan.rowCounts(bestSimdPath(), c.row, counts.data()));
        EXPECT_EQ(counts[c.column], c.count) << c.x << " at " << c.amplification;
    }
}

// Rows of views where the render once reported wrong counts that its uncertainty test did
// not flag (an escape where the true x² + y² was 0.53, none where it was 197): every pixel
// of them is the oracle's. The grid is the deep poster's of the same texts.
struct ExactCase {
    const char* name;
    const char *x, *y;
    double amplification;
    int size, firstRow, rows;
};

void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.name; }

class DeepExactSlow : public testing::TestWithParam<ExactCase> {};

TEST_P(DeepExactSlow, EveryPixelIsTheOracles) {
    const ExactCase& c = GetParam();
    PosterView view;
    view.amplification = c.amplification;
    DeepGrid grid;
    ASSERT_FALSE(planDeepPoster(view, c.x, c.y, c.size, c.size, grid));
    const DeepScan scan(grid);
    const std::vector<oracle::OracleCount> truth = oracle::gridCounts(grid, 0, c.firstRow, c.rows);
    std::vector<int16_t> counts(c.size);
    std::string wrong;
    for (int row = c.firstRow; row < c.firstRow + c.rows; ++row) {
        ASSERT_TRUE(scan.rowCounts(bestSimdPath(), row, counts.data()));
        for (int column = 0; column < c.size; ++column) {
            const int16_t expected = truth[static_cast<size_t>(row - c.firstRow) * c.size + column].count;
            if (counts[column] != expected)
                wrong += " [" + std::to_string(row) + "," + std::to_string(column) + "] " +
                         std::to_string(counts[column]) + " for " + std::to_string(expected) + ";";
        }
    }
    EXPECT_EQ(wrong, "");
}

INSTANTIATE_TEST_SUITE_P(
    ViewsOnceWrong, DeepExactSlow,
    testing::Values(ExactCase{"spiral_1e60", kSpiral[0], kSpiral[1], 1e60, 200, 40, 17}),
    [](const auto& info) { return std::string(info.param.name); });

// The delta map against f(Z + d) - f(Z) in 2048-bit arithmetic (Z + d held exactly), for points Z all over the
// escape circle and deltas from 1e-2 down to 1e-250: the error is rounding-sized relative
// to the delta map's own terms.
TEST(DeltaMap, MatchesTheExactDifferenceOfTheMap) {
    constexpr long kBits = 2048;
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> plane(-4.4, 4.4), unit(-1, 1);
    const auto image = [](const Real& x, const Real& y, Real& xn, Real& yn) {
        const Real one(1.0, kBits);
        xn = (x * x) * (one - y * kCross) - (y * y) * (one - x * kCross) + kShiftX;
        yn = (x * y) * 2.0 + kShiftY;
    };
    for (double scale : {1e-2, 1e-8, 1e-30, 1e-120, 1e-250}) {
        for (int i = 0; i < 200; ++i) {
            const double zx = plane(random), zy = plane(random);
            const double u0 = unit(random) * scale, v0 = unit(random) * scale;
            const OrbitPoint z = referenceOrbit(Real(zx, kBits), Real(zy, kBits)).points[0];
            double u = u0, v = v0;
            deltaStep(u, v, z);
            Real fx(kBits), fy(kBits), gx(kBits), gy(kBits);
            image(Real(zx, kBits), Real(zy, kBits), fx, fy);
            image(Real(zx, kBits) + Real(u0, kBits), Real(zy, kBits) + Real(v0, kBits), gx, gy);
            const double exactX = (gx - fx).toDouble(), exactY = (gy - fy).toDouble();
            // The largest term of the delta map: the delta times its coefficients.
            const double size = (std::fabs(u0) + std::fabs(v0)) * (1 + 4 * (zx * zx + zy * zy));
            EXPECT_NEAR(u, exactX, 1e-14 * size) << "Z " << zx << ", " << zy << "; d " << u0 << ", " << v0;
            EXPECT_NEAR(v, exactY, 1e-14 * size) << "Z " << zx << ", " << zy << "; d " << u0 << ", " << v0;
        }
    }
}

// The series starts each pixel where the pass-by-pass delta map would have brought it: for
// pixels all over 1000-pixel views at several depths, the two agree to a rounding-sized
// share of the delta, and the series skips most of the passes of the view's least count.
// The pixels' deltas are given to the series' own orbit (the centre's) and to another
// reference orbit, which they go on against.
TEST(OrbitSeries, StartsPixelsWhereTheDeltaMapBringsThem) {
    for (double a : {1e8, 1e22, 1e40}) {
        const DeepGrid grid = gridAt(kInlet, a, 1000);
        const ReferenceOrbit centre = referenceOrbit(pixelX(grid, 500), pixelY(grid, 500));
        const ReferenceOrbit other = referenceOrbit(pixelX(grid, 700), pixelY(grid, 300));
        const double dx = grid.dx.toDouble(), dy = grid.dy.toDouble();
        const OrbitSeries series(centre, 500 * dx, 500 * dy);
        const int passes = series.passes();
        ASSERT_GT(passes, 0) << "amplification " << a;
        ASSERT_LT(passes, other.count) << "amplification " << a;
        // The centre less the other orbit after the series' passes.
        const auto precise = [&](const ReferenceOrbit& orbit) {
            return std::pair{Real(orbit.points[passes].x, 256) + Real(orbit.lows[passes].x, 256),
                             Real(orbit.points[passes].y, 256) + Real(orbit.lows[passes].y, 256)};
        };
        const double offsetU = (precise(centre).first - precise(other).first).toDouble();
        const double offsetV = (precise(centre).second - precise(other).second).toDouble();
        int least = kMaxCount;
        for (int row : {0, 137, 500, 999}) {
            const SeriesRow own = series.row((row - 500) * dy, 500, dx, 0, 0);
            const SeriesRow shifted = series.row((row - 500) * dy, 500, dx, offsetU, offsetV);
            EXPECT_EQ(own.passes(), passes);
            for (int column : {0, 3, 250, 500, 777, 999}) {
                const std::string where = "amplification " + std::to_string(a) + ", pixel " +
                                          std::to_string(column) + ", " + std::to_string(row);
                const auto expectStart = [&](const SeriesRow& start, const ReferenceOrbit& orbit, int c0, int r0) {
                    double u = (column - c0) * dx, v = (row - r0) * dy;
                    for (int pass = 0; pass < passes; ++pass) deltaStep(u, v, orbit.points[pass]);
                    const DeltaStart s = start.start(column);
                    EXPECT_EQ(s.passes, passes);
                    const double size = std::fabs(u) + std::fabs(v);
                    EXPECT_NEAR(s.u, u, 1e-10 * size) << where;
                    EXPECT_NEAR(s.v, v, 1e-10 * size) << where;
                };
                expectStart(own, centre, 500, 500);
                expectStart(shifted, other, 700, 300);
                least = std::min<int>(least, oracleCount(pixelX(grid, column), pixelY(grid, row)));
            }
        }
        EXPECT_LT(passes, least) << "amplification " << a;
        EXPECT_GT(passes, least / 2) << "amplification " << a;
    }
}

// The errors a series start claims are never less than it has: for pixels all over
// 1000-pixel views at several depths, the start in double is within startShare() units of
// the last place of its tangent of the delta the exact offset reaches pass by pass in
// double-double, and the start in double-double within what its tangent weighs.
TEST(OrbitSeries, StartsAreWithinTheErrorsTheyClaim) {
    const auto offsetOf = [](const Real& from, const Real& to) {
        const Real d = to - from;
        return DoubleDouble{d.toDouble(), (d - d.toDouble()).toDouble()};
    };
    for (double a : {1e22, 1e40, 1e60}) {
        const DeepGrid grid = gridAt(kSpiral, a, 1000);
        const ReferenceOrbit orbit = referenceOrbitAt(pixelX(grid, 500), pixelY(grid, 500), bitsForGrid(grid) + 64);
        const Real x0 = pixelX(grid, 500).withBits(orbit.bits), y0 = pixelY(grid, 500).withBits(orbit.bits);
        const double dx = grid.dx.toDouble(), dy = grid.dy.toDouble();
        const OrbitSeries series(orbit, 500 * dx, 500 * dy);
        const PreciseOrbit precise = preciseOrbit(orbit);
        const int passes = series.passes();
        ASSERT_GT(passes, 500) << "amplification " << a;
        for (int row : {0, 211, 499, 999}) {
            const SeriesRowPrecision precision{offsetOf(y0, pixelY(grid, row)), {}, {}, 0};
            const SeriesRow start = series.row((row - 500) * dy, 500, dx, 0, 0, &precision);
            ASSERT_TRUE(start.hasPreciseStarts());
            for (int column : {0, 7, 333, 501, 998}) {
                DoubleDouble u = offsetOf(x0, pixelX(grid, column)), v = precision.v0;
                for (int pass = 0; pass < passes; ++pass) deltaStep(u, v, precise.points[pass]);
                const DeltaStart s = start.start(column);
                const double tangent = std::fabs(s.tangentX) + std::fabs(s.tangentY);
                const double error = std::fabs(s.u - dd::toDouble(u)) + std::fabs(s.v - dd::toDouble(v));
                EXPECT_LT(error, start.startShare(column) * kDoubleUnit * tangent)
                    << "amplification " << a << ", pixel " << column << ", " << row;
                const PreciseStart p = start.preciseStart(column, offsetOf(x0, pixelX(grid, column)));
                const double preciseError = std::fabs(dd::toDouble(p.u - u)) + std::fabs(dd::toDouble(p.v - v));
                EXPECT_LT(preciseError, (std::fabs(p.tangentX) + std::fabs(p.tangentY)) *
                                            (kErrorUnitsPerPass * (passes + 1)) * 0x1p-103)
                    << "amplification " << a << ", pixel " << column << ", " << row;
            }
        }
    }
}

// Without a view to cover, or with an orbit too short to skip, the series skips nothing.
TEST(OrbitSeries, SkipsNothingWhereItCannotHelp) {
    const DeepGrid grid = gridAt(kInlet, 1e22, 100);
    const ReferenceOrbit orbit = referenceOrbit(pixelX(grid, 50), pixelY(grid, 50));
    const ReferenceOrbit escaping = referenceOrbit(Real(4.0, 128), Real(4.0, 128));
    for (const OrbitSeries& series : {OrbitSeries(orbit, 0, 0), OrbitSeries(orbit, NAN, 1e-20),
                                      OrbitSeries(escaping, 1e-20, 1e-20), OrbitSeries()}) {
        EXPECT_EQ(series.passes(), 0);
        EXPECT_EQ(series.row(2e-25, 0, 1e-25, 0, 0).passes(), 0);
    }
}

// The series' products in vector lanes add each coefficient's terms in the order of the
// plain loop: every bit of every coefficient is the same on each path, the coefficients
// beyond the degree and the rows' padding stay 0, and terms of 0 change nothing. The
// factors span many exponents and signs, so that any other order of the sums would show.
TEST(OrbitSeries, ProductsOnEveryPathAreThePlainLoops) {
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-60, 20);
    const auto polynomial = [&](int zeroEvery) {
        SeriesPoly p{};
        for (int i = 0; i <= kSeriesDegree; ++i)
            for (int j = 0; i + j <= kSeriesDegree; ++j)
                if (i + j > 0 && random() % zeroEvery != 0)
                    p[seriesAt(i, j)] = std::ldexp(mantissa(random), exponent(random));
        return p;
    };
    for (int trial = 0; trial < 200; ++trial) {
        const SeriesPoly a = polynomial(trial % 2 == 0 ? 4 : 1000), b = polynomial(trial % 3 == 0 ? 3 : 1000);
        const SeriesPoly plain = truncatedProduct(a, b, SimdPath::Scalar);
        for (int i = 0; i <= kSeriesDegree; ++i)
            for (int j = kSeriesSide - i; j < kSeriesRowLength; ++j) ASSERT_EQ(plain[seriesAt(i, j)], 0);
        for (SimdPath path : kSimdPaths) {
            if (!simdPathAvailable(path)) continue;
            const SeriesPoly lanes = truncatedProduct(a, b, path);
            for (size_t k = 0; k < plain.padded.size(); ++k)
                ASSERT_EQ(std::bit_cast<uint64_t>(lanes.padded[k]), std::bit_cast<uint64_t>(plain.padded[k]))
                    << simdPathName(path) << ", trial " << trial << ", place " << k;
        }
    }
}

// The series built on another thread while its orbit is computed, pass by pass, is the
// series of the finished orbit in every bit; where the orbit's first try falls short of the
// bits it needs and it is computed again, the feed is dropped instead (and the series is to
// be built again from the finished orbit).
TEST(OrbitSeries, FollowingTheOrbitWhileItIsComputedGivesTheSameSeries) {
    const DeepGrid grid = gridAt(kInlet, 1e40, 200);
    const Real x = pixelX(grid, 100), y = pixelY(grid, 100);
    const double dx = grid.dx.toDouble(), dy = grid.dy.toDouble();
    const auto startBits = [&](const OrbitSeries& series) {
        std::vector<uint64_t> bits{static_cast<uint64_t>(series.passes())};
        for (int row = 0; row < 200; row += 9) {
            const SeriesRow start = series.row((row - 100) * dy, 100, dx, 1e-45, -1e-45);
            for (int column = 0; column < 200; column += 7) {
                const DeltaStart s = start.start(column);
                for (double d : {s.u, s.v, s.tangentX, s.tangentY, start.startShare(column)})
                    bits.push_back(std::bit_cast<uint64_t>(d));
            }
        }
        return bits;
    };
    for (const long bits : {bitsForGrid(grid) + 64, Real::kMinBits}) {
        OrbitFeed feed;
        OrbitSeries followed;
        std::thread follower([&] { followed = OrbitSeries(feed, 100 * std::fabs(dx), 100 * std::fabs(dy)); });
        const ReferenceOrbit orbit = referenceOrbitAt(x, y, bits, PassBits::Fitted, &feed);
        follower.join();
        const OrbitSeries finished(orbit, 100 * std::fabs(dx), 100 * std::fabs(dy));
        ASSERT_GT(finished.passes(), 1000);
        if (bits == Real::kMinBits) {
            EXPECT_GT(orbit.bits, bits) << "the first try must fall short";
            EXPECT_TRUE(feed.dropped());
        } else {
            EXPECT_EQ(orbit.bits, bits);
            EXPECT_FALSE(feed.dropped());
            EXPECT_EQ(startBits(followed), startBits(finished));
        }
    }
}

// A pixel whose orbit leaves the reference's and then lingers near the set for hundreds of
// passes carries its double rounding errors through all of them: here one pixel of a
// 40 × 40 view ends 24 passes early in double. Its tangent marks it, it is counted again
// with double-double deltas, and every pixel of the view is then the oracle's.
TEST(DeepScan, PixelsWhoseErrorsMayHaveGrownAreCountedWithMoreDigits) {
    const auto view = [] {
        return gridOfView(readReal(kLingering[0]), readReal(kLingering[1]), (kBaseSize / 2) / 1e8,
                          (kBaseSize / 2) / 1e8, 40, 40);
    };
    const DeepGrid grid = view();
    const DeepScan scan(view());
    const DeepStats stats = scan.stats();
    const ReferenceOrbit orbit = referenceOrbit(pixelX(grid, stats.referenceColumn), pixelY(grid, stats.referenceRow));
    const DeltaRow row{&orbit, stats.referenceColumn, grid.dx.toDouble(), (5 - stats.referenceRow) * grid.dy.toDouble(), {}};
    EXPECT_TRUE(deltaCount(row, 8).isUncertain());
    EXPECT_EQ(oracleCount(pixelX(grid, 8), pixelY(grid, 5)), 726);
    EXPECT_EQ(deepCounts(scan, bestSimdPath()), oracleCounts(grid));
    EXPECT_GT(scan.stats().uncertainPixels, 0);
    EXPECT_EQ(scan.stats().directPixels, 0);
}

// Every vector path decides each pixel as the scalar loop does, down to why it cannot. Two
// views, each counted against the orbit of one of its pixels: a shallow one, where many
// pixels outlive that orbit, and one centred on a point whose first image is 0, whose centre
// comes far nearer 0 than the orbit of its left edge's middle pixel.
TEST(DeltaKernels, EveryPathGivesEachPixelTheScalarOutcome) {
    struct View {
        DeepGrid grid;
        int referenceColumn;
    };
    const View views[] = {
        {gridOfView(Real(-0.5, 128), Real(0.0, 128), (kBaseSize / 2) / 1e3, (kBaseSize / 2) / 1e3,
                    40, 40),
         20},
        {gridOfView(readReal("0.7833193742278280435825988242620961692046"),
                    readReal("-0.1723434967162389096212437665871378545879"),
                    (kBaseSize / 2) / 1e7, (kBaseSize / 2) / 1e7, 40, 40),
         0}};
    std::vector<int> columns(40);
    for (int c = 0; c < 40; ++c) columns[c] = c;
    int counted = 0, outlived = 0, glitched = 0;
    for (const View& view : views) {
        const DeepGrid& grid = view.grid;
        const ReferenceOrbit orbit = referenceOrbit(pixelX(grid, view.referenceColumn), pixelY(grid, 20));
        for (int row = 0; row < 40; ++row) {
            const DeltaRow delta{&orbit, view.referenceColumn, grid.dx.toDouble(),
                                 (row - 20) * grid.dy.toDouble(), {}};
            std::vector<PixelOutcome> scalar(40);
            for (int c = 0; c < 40; ++c) scalar[c] = deltaCount(delta, c);
            for (const PixelOutcome& o : scalar) {
                counted += o.isCount();
                outlived += o.isOutlived();
                glitched += o.isGlitched();
            }
            for (SimdPath path : kSimdPaths) {
                if (!simdPathAvailable(path)) continue;
                std::vector<PixelOutcome> lanes(40);
                ASSERT_TRUE(deltaCounts(path, delta, columns.data(), 40, lanes.data()));
                EXPECT_EQ(lanes, scalar) << simdPathName(path) << ", row " << row;
            }
        }
    }
    EXPECT_GT(counted, 0);
    EXPECT_GT(outlived, 0);
    EXPECT_GT(glitched, 0);
}

// The vector paths start the pixels of a row from its series as the scalar loop does, bit
// for bit: from the series' own orbit and from another the series' deltas are given
// against (a large offset and a small one: the start's tangent then follows the offset or
// the series' own part, scaled to the sizes of its terms), in groups that leave lanes empty.
TEST(DeltaKernels, SeriesStartsAreTheScalarOnes) {
    const DeepGrid grid = gridAt(kSpiral, 1e60, 48);
    const ReferenceOrbit orbit = referenceOrbit(pixelX(grid, 24), pixelY(grid, 24));
    const double dx = grid.dx.toDouble(), dy = grid.dy.toDouble();
    const OrbitSeries series(orbit, 24 * std::fabs(dx), 24 * std::fabs(dy));
    ASSERT_GT(series.passes(), 0);
    const auto bits = [](const DeltaStart& s) {
        return std::vector<uint64_t>{std::bit_cast<uint64_t>(s.u), std::bit_cast<uint64_t>(s.v),
                                     std::bit_cast<uint64_t>(s.tangentX), std::bit_cast<uint64_t>(s.tangentY),
                                     static_cast<uint64_t>(s.passes)};
    };
    std::vector<int> columns(45);
    for (int i = 0; i < 45; ++i) columns[i] = (i * 7) % 48;
    for (const double offset : {0.0, 1e3 * dx, 1e-3 * dx})
        for (int row = 0; row < 48; row += 5) {
            DeltaRow delta{&orbit, 24, dx, (row - 24) * dy, {}};
            delta.series = series.row((row - 24) * dy, 24, dx, offset, -offset);
            for (SimdPath path : kSimdPaths) {
                if (!simdPathAvailable(path)) continue;
                std::vector<DeltaStart> starts(columns.size());
                deltaStarts(path, delta, columns.data(), 45, starts.data());
                for (size_t i = 0; i < columns.size(); ++i)
                    EXPECT_EQ(bits(starts[i]), bits(series.row((row - 24) * dy, 24, dx, offset, -offset).start(columns[i])))
                        << simdPathName(path) << ", row " << row << ", column " << columns[i] << ", offset " << offset;
            }
        }
}

// The double-double products and sums are exact where they must be: a product's two parts
// sum to the exact product, and a sum keeps the digits of both operands.
TEST(DoubleDouble, ProductsAndSumsKeepTheirDigits) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int i = 0; i < 1000; ++i) {
        const double a = unit(random) * std::ldexp(1.0, i % 40 - 20), b = unit(random) * std::ldexp(1.0, i % 30 - 15);
        const DoubleDouble p = dd::twoProduct(a, b);
        Real exact = Real(a, 128) * Real(b, 128);
        EXPECT_TRUE(exact == Real(p.hi, 128) + Real(p.lo, 128)) << a << " * " << b;
        const DoubleDouble s = dd::twoSum(a, b);
        EXPECT_TRUE(Real(a, 2200) + Real(b, 2200) == Real(s.hi, 2200) + Real(s.lo, 2200)) << a << " + " << b;
        // Double-double operands: about 106 bits of the larger operand.
        const DoubleDouble x = dd::twoProduct(a, 1.0 / 3), y = dd::twoProduct(b, 1.0 / 7);
        const Real xr = Real(x.hi, 256) + Real(x.lo, 256), yr = Real(y.hi, 256) + Real(y.lo, 256);
        const DoubleDouble sum = dd::add(x, y), product = dd::multiply(x, y);
        const double scale = std::max(std::fabs(x.hi), std::fabs(y.hi));
        EXPECT_LE(std::fabs(((xr + yr) - (Real(sum.hi, 256) + Real(sum.lo, 256))).toDouble()), 0x1p-104 * scale);
        EXPECT_LE(std::fabs(((xr * yr) - (Real(product.hi, 256) + Real(product.lo, 256))).toDouble()),
                  0x1p-104 * std::fabs(x.hi * y.hi));
    }
}

// A centre typed with far more digits than the view's pixels need (here some 1000 bits, the
// pixels about 150): the reference orbits start from it rounded to what the pixels need, so
// they cost what a centre of few digits costs, and every pixel is still the oracle's, whose
// points keep all the digits.
TEST(DeepScan, ACentreOfManyDigitsCostsTheReferenceNoMoreBits) {
    const std::string digits =
        "31415926535897932384626433832795028841971693993751058209749445923078164062862089986280348"
        "25342117067982148086513282306647093844609550582231725359408128481117450284102701938521105"
        "55964462294895493038196442881097566593344612847564823378678316527120190914";
    const auto grid = [&] {
        PosterView view;
        view.amplification = 1e22;
        DeepGrid typed;
        EXPECT_FALSE(planDeepPoster(view, kInlet[0] + digits, kInlet[1] + digits, 24, 24, typed));
        return typed;
    };
    ASSERT_GE(grid().xstr.bits(), 1000);
    const DeepScan scan(grid());
    EXPECT_LE(scan.stats().referenceBits, bitsForGrid(grid()) + 128);
    EXPECT_EQ(deepCounts(scan, bestSimdPath()), oracleCounts(grid()));
}

// The double-double count with fused multiply-adds, one pixel at a time and several side by
// side, gives every pixel the outcome of the plain one, bit for bit: on a deep view (pixels
// escape after the series' passes), on one where pixels outlive the orbit and go on past
// its end, and on one whose pixels come nearer 0 than it. The pixels go in groups of 1 to 7,
// so that lanes end at different passes and groups leave lanes empty.
TEST(PreciseCount, FusedProductsAndLanesGiveThePlainOutcome) {
    const DeepGrid grids[] = {gridAt(kInlet, 1e40, 24), gridAt(kLingering, 1e8, 24),
                              gridOfView(readReal("0.7833193742278280435825988242620961692046"),
                                         readReal("-0.1723434967162389096212437665871378545879"),
                                         (kBaseSize / 2) / 1e7, (kBaseSize / 2) / 1e7, 24, 24)};
    int outlived = 0;
    long uncertainLater = 0;
    for (const DeepGrid& grid : grids) {
        const ReferenceOrbit orbit = referenceOrbit(pixelX(grid, 0), pixelY(grid, 12));
        const PreciseOrbit precise = preciseOrbit(orbit);
        const double dx = grid.dx.toDouble(), dy = grid.dy.toDouble();
        std::vector<DoubleDouble> us, vs;
        std::vector<PixelOutcome> plain;
        for (int row = 0; row < 24; ++row)
            for (int column = 0; column < 24; ++column) {
                us.push_back({column * dx, 0});
                vs.push_back({(row - 12) * dy, 0});
                plain.push_back(preciseCount(precise, us.back(), vs.back(), PreciseArithmetic::Plain));
                EXPECT_EQ(preciseCount(precise, us.back(), vs.back()), plain.back()) << row << ", " << column;
                outlived += plain.back().isCount() && plain.back().count() > orbit.count;
            }
        std::vector<PixelOutcome> grouped(plain.size());
        for (size_t i = 0, group = 1; i < plain.size(); i += group, group = group % 7 + 1) {
            const int n = static_cast<int>(std::min(group, plain.size() - i));
            preciseCounts(precise, us.data() + i, vs.data() + i, n, grouped.data() + i);
        }
        EXPECT_EQ(grouped, plain);
        // The same from a later pass with tangents of their own (as a series start gives
        // them), large enough that some pixels are left uncertain; and the tangents where
        // the pixels escaped, which set the bits of a count in arbitrary precision.
        const int start = std::min(orbit.count - 1, 40);
        std::vector<Tangent> tangents;
        for (size_t i = 0; i < us.size(); ++i)
            tangents.push_back({std::ldexp(us[i].hi, static_cast<int>(i % 64)), std::ldexp(vs[i].hi, static_cast<int>(i % 64))});
        std::vector<PixelOutcome> plainLater(plain.size()), groupedLater(plain.size());
        std::vector<double> plainGrown(plain.size()), groupedGrown(plain.size());
        preciseCounts(precise, us.data(), vs.data(), static_cast<int>(us.size()), plainLater.data(),
                      PreciseArithmetic::Plain, start, tangents.data(), plainGrown.data());
        for (size_t i = 0, group = 1; i < plain.size(); i += group, group = group % 7 + 1) {
            const int n = static_cast<int>(std::min(group, plain.size() - i));
            preciseCounts(precise, us.data() + i, vs.data() + i, n, groupedLater.data() + i,
                          PreciseArithmetic::Best, start, tangents.data() + i, groupedGrown.data() + i);
        }
        EXPECT_EQ(groupedLater, plainLater);
        EXPECT_EQ(groupedGrown, plainGrown);
        for (size_t i = 0; i < plain.size(); ++i) {
            if (plainLater[i].isCount() && plainLater[i].count() < kMaxCount && (us[i].hi != 0 || vs[i].hi != 0)) {
                EXPECT_GT(plainGrown[i], 0) << "pixel " << i;
            }
        }
        uncertainLater += std::count_if(plainLater.begin(), plainLater.end(),
                                        [](PixelOutcome o) { return o.isUncertain(); });
    }
    EXPECT_GT(outlived, 0);
    EXPECT_GT(uncertainLater, 0);
}

// Every instruction set, and rows computed in any order on any number of threads, give the
// same counts, bit for bit.
TEST(DeepScan, SameCountsOnEveryPathAndThreadCount) {
    const double half = (kBaseSize / 2) / 1e3;
    // A deep view; a shallow one whose reference, the centre pixel, leaves many pixels to be
    // counted again; and one with pixels whose tangents mark them uncertain.
    const DeepScan deep(gridAt(kInlet, 1e22, 40));
    const DeepScan shallow(gridOfView(Real(-0.5, 128), Real(0.0, 128), half, half, 40, 40),
                           {.searchSamples = 1});
    const DeepScan lingering(gridOfView(readReal(kLingering[0]), readReal(kLingering[1]),
                                        (kBaseSize / 2) / 1e8, (kBaseSize / 2) / 1e8, 40, 40));
    // Uncertain pixels in many rows, counted again from their series starts.
    const DeepScan spiral(gridAt(kSpiral, 1e60, 60));
    for (const DeepScan* scan : {&deep, &shallow, &lingering, &spiral}) {
        const std::vector<int16_t> scalar = deepCounts(*scan, SimdPath::Scalar);
        for (SimdPath path : kSimdPaths) {
            if (!simdPathAvailable(path)) continue;
            EXPECT_EQ(deepCounts(*scan, path), scalar) << simdPathName(path);
        }
        const int columns = scan->grid().columns, rows = scan->grid().rows;
        for (int threads : {2, 7}) {
            std::vector<int16_t> counts(scalar.size());
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t)
                workers.emplace_back([&, t] {
                    // Each thread takes every threads-th row from the bottom up.
                    for (int row = rows - 1 - t; row >= 0; row -= threads)
                        scan->rowCounts(bestSimdPath(), row,
                                        counts.data() + static_cast<size_t>(row) * columns);
                });
            for (std::thread& worker : workers) worker.join();
            EXPECT_EQ(counts, scalar) << threads << " threads";
        }
        // Rows counted together, their uncertain pixels side by side, in runs of any length
        // and of rows in any order.
        for (const int together : {3, 8}) {
            std::vector<int16_t> counts(scalar.size());
            for (int first = 0; first < rows; first += together) {
                std::vector<int> run;
                std::vector<int16_t*> into;
                for (int row = std::min(rows, first + together) - 1; row >= first; --row) {
                    run.push_back(row);
                    into.push_back(counts.data() + static_cast<size_t>(row) * columns);
                }
                EXPECT_TRUE(scan->rowsCounts(bestSimdPath(), run.data(), into.data(),
                                             static_cast<int>(run.size())));
            }
            EXPECT_EQ(counts, scalar) << together << " rows together";
        }
    }
}

// A shallow view samples the double render's points: at the start-up view and at a small
// zoom, the deep counts are the double render's on all but a few pixels.
TEST(DeepScan, ShallowViewsMatchTheDoubleRender) {
    for (double a : {1.0, 1e3}) {
        const double half = (kBaseSize / 2) / a;
        const double xc = -0.5, yc = 0;
        const DeepScan scan(gridOfView(Real(xc, 128), Real(yc, 128), half, half, 40, 40));
        const std::vector<int16_t> deep = deepCounts(scan, bestSimdPath());
        const double xstr = xc - half, dx = ((xc + half) - xstr) / 40;
        const double ystr = yc - half, dy = ((yc + half) - ystr) / 40;
        int differing = 0;
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < 40; ++column)
                differing += deep[row * 40 + column] !=
                             escapeCount(xstr + column * dx, ystr + row * dy);
        EXPECT_LE(differing, 2) << "amplification " << a;
    }
}

// Pixels below the doubles' range are rendered (deep_wide_test.cpp has the depth where
// the render refuses).
TEST(DeepScan, RendersPixelsBelowTheDoublesRange) {
    EXPECT_FALSE(deepRefusal(gridAt(kInlet, 1e300, 100)));
    EXPECT_FALSE(deepRefusal(gridAt(kInlet, 1e280, 100)));
}

// A pixel that outlives the reference, or whose orbit comes close to 0, is never left
// unresolved: a shallow view against its centre pixel, sampled alone, has many such
// pixels, and every count is still the oracle's, whether they are counted with
// double-double deltas, against references of their rows first, or directly.
TEST(DeepScan, PixelsTheReferenceCannotDecideAreCountedAgain) {
    const double half = (kBaseSize / 2) / 1e3;
    const auto grid = [&] { return gridOfView(Real(-0.5, 128), Real(0.0, 128), half, half, 20, 20); };
    const std::vector<int16_t> oracle = oracleCounts(grid());
    const DeepScan precise(grid(), {.searchSamples = 1});
    EXPECT_EQ(deepCounts(precise, bestSimdPath()), oracle);
    EXPECT_GT(precise.stats().precisePixels, precise.stats().uncertainPixels);
    const DeepScan againstRows(grid(), {.searchSamples = 1, .preciseRowPixels = 0});
    EXPECT_EQ(deepCounts(againstRows, bestSimdPath()), oracle);
    EXPECT_GT(againstRows.stats().rowReferences, 0);
    const DeepScan direct(grid(), {.rowReferences = 0, .searchSamples = 1, .doubleDouble = false});
    EXPECT_EQ(deepCounts(direct, bestSimdPath()), oracle);
    EXPECT_GT(direct.stats().directPixels, 0);
    EXPECT_EQ(direct.stats().precisePixels, 0);
}

TEST(Real, DecimalTextsReadBackToTheSameValue) {
    const Real third = Real(1.0, 200) / 3.0;
    EXPECT_EQ(third.decimal(20), "0.33333333333333333333");
    EXPECT_EQ((-third).decimal(5), "-0.33333");
    EXPECT_EQ((third / 1e10).decimal(3), "3.33e-11");
    EXPECT_EQ(Real(1234.5, 128).decimal(10), "1234.5");
    EXPECT_EQ(Real(1e20, 128).decimal(5), "1e+20");
    EXPECT_EQ(Real(0.0, 128).decimal(5), "0");
    const Real back = *Real::read(third.decimal(62), 200);
    EXPECT_TRUE(back == third);
    EXPECT_FALSE(Real::read("inf", 128));
    EXPECT_FALSE(Real::read("1.5x", 128));
    EXPECT_FALSE(Real::read("", 128));
}

}  // namespace
}  // namespace quorvane::deep
