// Reference choice and per-row repair of the deep render.
#include "engine/deep/deep_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <latch>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/deep/delta_kernel.h"
#include "engine/deep/precise_count.h"

namespace quorvane::deep {
namespace {

// Samples along each side of the view for choosing the main reference.
constexpr int kCoarseSamples = 32;
// Bits beyond the view's that the first reference orbit of a view starts with.
constexpr long kOrbitMarginBits = 64;
// Bits a pixel counted directly takes beyond what the growth its double-double count met
// asks (directBits).
constexpr long kDirectSlackBits = 64;
// Rounds of searching for a longer lived reference, and the samples tried in each.
constexpr int kReferenceRounds = 8;
constexpr int kCandidatesPerRound = 2;

// Evenly spread sample positions 0 .. size-1, at most `most` of them.
std::vector<int> samplePositions(int size, int most) {
    std::vector<int> positions;
    const int count = std::min(size, most);
    for (int i = 0; i < count; ++i)
        positions.push_back(static_cast<int>((static_cast<int64_t>(2 * i + 1) * size) / (2 * count)));
    return positions;
}

// How sideBySide runs its two pieces where no thread can be had: the side one first, or,
// where the side one follows what the other makes, the other first.
enum class Alone { SideFirst, HereFirst };

// Runs `side` on a thread of its own while `here` runs on this one, or both here where no
// thread can be had; a failure of either is raised once both have ended.
template <typename Side, typename Here>
void sideBySide(Side&& side, Here&& here, Alone alone = Alone::SideFirst) {
    std::exception_ptr sideFailure, hereFailure;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                side();
            } catch (...) {
                sideFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        if (alone == Alone::SideFirst) side();
        here();
        if (alone == Alone::HereFirst) side();
        return;
    }
    try {
        here();
    } catch (...) {
        hereFailure = std::current_exception();
    }
    helper.join();
    if (hereFailure) std::rethrow_exception(hereFailure);
    if (sideFailure) std::rethrow_exception(sideFailure);
}

// The most threads the search for a reference counts its samples on: its rows of samples
// are few, and each thread reads the whole reference orbit.
constexpr int kMostSearchThreads = 8;
// Samples the search leaves to each thread at least: about 0.1 ms of counting, what starting
// a thread can cost on a busy machine.
constexpr size_t kSamplesPerSearchThread = 64;

// Calls work(i) for every i in 0 .. n-1, spread over up to `threads` threads (this one
// among them), each taking the next index not yet taken, so that what work(i) gives does
// not depend on the thread. Where no more threads can be had, the ones started do the
// rest; a failure of any is raised once all have ended.
template <typename Work>
void spreadOver(int n, int threads, const Work& work) {
    std::atomic<int> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    const auto drain = [&] {
        try {
            for (int i = next++; i < n; i = next++) work(i);
        } catch (...) {
            const std::lock_guard lock(failing);
            if (!failure) failure = std::current_exception();
            next = n;
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < std::min(n, threads); ++t) helpers.emplace_back(drain);
    } catch (const std::system_error&) {
    }
    drain();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

// b - a in double-double, exact to its rounding: the offset of a pixel from the start of a
// reference orbit, from their positions (both within the grid's precision or the orbit's,
// so that the difference of such near values is exact before its rounding).
DoubleDouble offsetOf(const Real& a, const Real& b) {
    const Real difference = b - a;
    const double hi = difference.toDouble();
    return {hi, (difference - hi).toDouble()};
}

// The reference orbits starting at `starts`, two at a time side by side. The orbits are the
// same however they are computed.
std::vector<ReferenceOrbit> orbitsOf(const std::vector<std::pair<Real, Real>>& starts,
                                     long bitsHint) {
    std::vector<ReferenceOrbit> orbits(starts.size());
    const auto compute = [&](size_t i) {
        orbits[i] = referenceOrbitAt(starts[i].first, starts[i].second, bitsHint);
    };
    for (size_t i = 0; i < starts.size(); i += 2) {
        if (i + 1 < starts.size())
            sideBySide([&] { compute(i + 1); }, [&] { compute(i); });
        else
            compute(i);
    }
    return orbits;
}

}  // namespace

struct DeepScan::Impl {
    // A reference orbit and the pixel it starts at.
    struct Reference {
        ReferenceOrbit orbit;
        int column = 0, row = 0;
        // The orbit's start: the pixel's position rounded to the orbit's precision.
        Real startX, startY;
        // In a view finer than the doubles' range, the linear first stage along the orbit,
        // from which its pixels take their double deltas.
        OrbitSeries linear;
    };
    struct Sample {
        int lives, column, row;
    };

    DeepGrid grid;
    double dx = 0, dy = 0;  // the pixel steps rounded to double
    // Whether the pixel steps are below the doubles' range (wide_start.h), and then the
    // steps with an exponent of their own.
    bool wide = false;
    WideStep wideStep;
    mutable PreciseStage preciseMainStage;  // the main reference's stage, built with preciseMain
    Reference main;
    // The passes every pixel skips: the series along the orbit of the centre pixel, whose
    // reach over the view is the least, and the centre's orbit less the main reference's
    // after those passes, where the pixels go on against the main reference.
    OrbitSeries series;
    int seriesColumn = 0, seriesRow = 0;
    Real seriesStartX, seriesStartY;  // the start of the series' orbit
    double seriesOffsetU = 0, seriesOffsetV = 0;
    // The same offset in double-double, and the size of its error.
    DoubleDouble seriesOffsetPreciseU, seriesOffsetPreciseV;
    double seriesOffsetError = 0;
    // The precision the orbits of this view start at: the most the centre's and the main
    // reference's orbits needed, from the precision the view's pixels need (bitsForGrid), not
    // the digits its centre was typed with; each start is rounded to it. Set before any row is counted and fixed from then on, so
    // that every orbit, and so every count, is the same whichever row computes it first.
    long bitsHint = 0;
    DeepStats chosen;
    DeepScanOptions options;
    // Threads the search for a reference counts its samples on, this one among them.
    int searchThreads = std::clamp(usableProcessors() - 1, 1, kMostSearchThreads);
    // The reference for the pixels that outlive the main one, searched for once, by the
    // first row that has such pixels.
    mutable std::once_flag secondSearched;
    mutable std::optional<Reference> second;
    // The main reference in double-double, made once, by the first row that needs it.
    mutable std::once_flag preciseBuilt;
    mutable PreciseOrbit preciseMain;
    mutable std::atomic<long> directMostBits{0};
    mutable std::atomic<int64_t> directRetries{0};
    mutable std::atomic<int64_t> precisePixels{0}, uncertainPixels{0}, continuedPixels{0}, rowReferences{0}, directPixels{0}, seriesRecounts{0}, seriesPrecise{0};

    // The main reference in double-double (and below the doubles' range its stage), made
    // once, by the first row that needs it.
    void buildPrecise() const {
        std::call_once(preciseBuilt, [this] {
            preciseMain = preciseOrbit(main.orbit);
            if (wide)
                preciseMainStage = preciseStage(preciseMain, wideStep, reachOf(main.column, grid.columns),
                                                reachOf(main.row, grid.rows));
        });
    }

    // Below the doubles' range the double-double count starts where the main reference's
    // linear stage in double-double brings each pixel. growths[i]: log2 of how much the
    // count's tangent stretched pixel i's start, where it escaped (NaN elsewhere).
    void wideCounts(const std::vector<int>& columns, int row, PixelOutcome* outcomes,
                    double* growths) const {
        std::vector<DoubleDouble> as;
        for (int column : columns)
            as.push_back(preciseStepOf(pixelX(grid, column) - main.startX, wideStep.exponent));
        const DoubleDouble b = preciseStepOf(pixelY(grid, row) - main.startY, wideStep.exponent);
        const int n = static_cast<int>(as.size());
        std::vector<double> grown(as.size(), 0.0);
        preciseWideCounts(preciseMain, preciseMainStage, as.data(), b, wideStep.exponent, n, outcomes,
                          grown.data());
        // The tangent starts at the pixel's delta after the stage, in plane units; the start
        // is (a, b) · 2^exponent, below what a double holds, so it is weighed in log2.
        for (int i = 0; i < n; ++i)
            growths[i] = growthOf(grown[i], std::log2(std::fabs(as[i].hi) + std::fabs(b.hi)) +
                                                static_cast<double>(wideStep.exponent));
    }

    // log2 of a tangent of size `grown` (0 where the count did not escape) against its start,
    // whose size is 2^log2Start; NaN where either is not known.
    static double growthOf(double grown, double log2Start) {
        if (!(grown > 0) || !std::isfinite(grown) || !std::isfinite(log2Start)) return NAN;
        return std::log2(grown) - log2Start;
    }

    // The counts of pixels of a row the double kernels could not decide: with the main
    // reference and the deltas in double-double, several side by side, or directly in
    // arbitrary precision where even that cannot decide them. False when stopped.
    bool preciseCountsOf(const std::vector<int>& columns, int row, int16_t* counts,
                         const std::atomic<bool>* stop) const {
        const int n = static_cast<int>(columns.size());
        std::vector<PixelOutcome> outcomes(columns.size(), PixelOutcome::uncertain());
        std::vector<double> growths;  // bits each pixel's orbit grew by, NAN where not known
        growths.assign(columns.size(), NAN);
        if (options.doubleDouble && n > 0) {
            precisePixels.fetch_add(n, std::memory_order_relaxed);
            buildPrecise();
        }
        if (options.doubleDouble && n > 0 && wide) wideCounts(columns, row, outcomes.data(), growths.data());
        if (options.doubleDouble && n > 0 && !wide) {
            // The deltas from the pixels' own positions: a pixel step times a column is only
            // within 2^-64 of a step of them, far beyond what double-double holds.
            std::vector<DoubleDouble> us, vs;
            const DoubleDouble v = offsetOf(main.startY, pixelY(grid, row));
            for (int column : columns) {
                us.push_back(offsetOf(main.startX, pixelX(grid, column)));
                vs.push_back(v);
            }
            std::vector<double> grown(columns.size(), 0.0);
            preciseCounts(preciseMain, us.data(), vs.data(), n, outcomes.data(), PreciseArithmetic::Best,
                          0, nullptr, grown.data());
            for (int i = 0; i < n; ++i)
                growths[i] = growthOf(grown[i], std::log2(std::fabs(us[i].hi) + std::fabs(vs[i].hi)));
        }
        for (int i = 0; i < n; ++i) {
            if (outcomes[i].isCount()) {
                counts[columns[i]] = outcomes[i].count();
                continue;
            }
            if (stop && stop->load(std::memory_order_relaxed)) return false;
            directPixels.fetch_add(1, std::memory_order_relaxed);
            const Real x = pixelX(grid, columns[i]), y = pixelY(grid, row);
            const long first = std::max({directBits(growths[i]), x.bits(), y.bits()});
            long counted = 0;
            counts[columns[i]] = directCount(x, y, first, &counted);
            if (counted > first) directRetries.fetch_add(1, std::memory_order_relaxed);
            for (long most = directMostBits.load(); first > most;)
                if (directMostBits.compare_exchange_weak(most, first)) break;
        }
        return true;
    }

    // The precision a pixel counted directly starts at. Such a pixel is one even the
    // double-double could not decide: its orbit stretches its start more than the
    // double-double's digits hold, mostly more than the view's orbits stretch theirs (it
    // outlives the main reference, or lingers longer), so the bits those orbits took mostly
    // fall short, and a try that falls short costs about as much as the one after it. A
    // precision beyond what the growth asks costs every pass too: each is rounded to the
    // start's bits less the growth so far. So where the double-double count escaped, its
    // tangent gives the growth (`growth`, in bits): the orbit asks 64 bits beyond the largest
    // growth it meets, and kDirectSlackBits more cover what the double-double's tangent, from
    // the pixel's own delta and to its escape, may miss of the orbit's (measured: 8 bits on
    // the pixel of the test view, whose orbit grew by 2084 bits). Elsewhere the first try
    // takes a quarter more than the view's orbits took. Never fewer than those: the pixel's
    // count then stays one of the view's own precision.
    long directBits(double growth) const {
        if (!std::isfinite(growth)) return bitsHint + bitsHint / 4;
        return std::max(bitsHint, static_cast<long>(std::ceil(growth)) + 64 + kDirectSlackBits);
    }

    // A pixel's coordinate less the series' orbit's start, as the series' starts in
    // double-double take it: in plane units, or below the doubles' range times 2^-exponent
    // of the view's steps.
    DoubleDouble seriesOffsetOf(const Real& position, const Real& start) const {
        return wide ? preciseStepOf(position - start, wideStep.exponent) : offsetOf(start, position);
    }

    // The pixels of `row` against `reference`: against the main one, from where the series
    // brings them.
    DeltaRow deltaRowOf(const Reference& reference, int row) const {
        if (wide) return wideRowOf(reference, row);
        const double dv = static_cast<double>(row - reference.row) * dy;
        DeltaRow delta{&reference.orbit, reference.column, dx, dv, {}};
        if (&reference == &main) {
            const SeriesRowPrecision precision{seriesOffsetOf(pixelY(grid, row), seriesStartY),
                                               seriesOffsetPreciseU, seriesOffsetPreciseV,
                                               seriesOffsetError};
            delta.series = series.row(static_cast<double>(row - seriesRow) * dy, seriesColumn, dx,
                                      seriesOffsetU, seriesOffsetV, &precision);
        }
        return delta;
    }

    // The same in a view finer than the doubles' range: each pixel starts where the linear
    // stage of its reference, or the series, brings it, the series counting in pixels.
    DeltaRow wideRowOf(const Reference& reference, int row) const {
        DeltaRow delta{&reference.orbit, reference.column, 0.0, 0.0, {}};
        if (&reference == &main && series.passes() > 0) {
            const SeriesRowPrecision precision{seriesOffsetOf(pixelY(grid, row), seriesStartY),
                                               seriesOffsetPreciseU, seriesOffsetPreciseV,
                                               seriesOffsetError};
            delta.series = series.row(static_cast<double>(row - seriesRow), seriesColumn, 1.0,
                                      seriesOffsetU, seriesOffsetV, &precision);
        } else
            delta.series = reference.linear.row(static_cast<double>(row - reference.row),
                                                reference.column, 1.0, 0, 0);
        return delta;
    }

    // A reference at the pixel (column, row); with its linear stage where the view needs one.
    Reference referenceAt(ReferenceOrbit orbit, int column, int row) const {
        const long bits = orbit.bits;
        Reference reference{std::move(orbit), column, row, pixelX(grid, column).withBits(bits),
                            pixelY(grid, row).withBits(bits), {}};
        if (wide)
            reference.linear = OrbitSeries(reference.orbit, wideStep, reachOf(column, grid.columns),
                                           reachOf(row, grid.rows), true);
        return reference;
    }

    static int reachOf(int at, int size) { return std::max(at, size - 1 - at); }

    // Counts the open samples of each sampled row against the reference, drops those it
    // decides (they end before it, and so before any longer lived one), and gives those
    // that outlive it, the longest lived first: ranked by their counts continued in
    // double past the reference's end, those the double cannot decide last. The rows are
    // spread over threads; the samples are ranked in the order of the rows.
    std::vector<Sample> outlivingSamples(const std::vector<int>& sampleRows,
                                         std::vector<std::vector<int>>& open,
                                         const Reference& reference) const {
        std::vector<std::vector<Sample>> byRow(sampleRows.size());
        size_t samples = 0;
        for (const std::vector<int>& columns : open) samples += columns.size();
        // As many threads as the samples left keep busy: after the first round mostly a few
        // are left, which one thread counts sooner than others can be started.
        const int threads = static_cast<int>(std::min<size_t>(
            searchThreads, (samples + kSamplesPerSearchThread - 1) / kSamplesPerSearchThread));
        spreadOver(static_cast<int>(sampleRows.size()), std::max(1, threads), [&](int i) {
            byRow[i] = outlivingInRow(sampleRows[i], open[i], reference);
        });
        std::vector<Sample> outliving;
        for (const std::vector<Sample>& samples : byRow)
            outliving.insert(outliving.end(), samples.begin(), samples.end());
        std::stable_sort(outliving.begin(), outliving.end(),
                         [](const Sample& a, const Sample& b) { return a.lives > b.lives; });
        return outliving;
    }

    // The samples of one row that outlive the reference; `open` keeps those not decided.
    std::vector<Sample> outlivingInRow(int row, std::vector<int>& open,
                                       const Reference& reference) const {
        std::vector<Sample> outliving;
        if (open.empty()) return outliving;
        std::vector<PixelOutcome> outcomes(grid.columns);
        const DeltaRow delta = deltaRowOf(reference, row);
        deltaCounts(bestSimdPath(), delta, open.data(), static_cast<int>(open.size()), outcomes.data());
        for (int column : open) {
            if (!outcomes[column].isOutlived() || (column == reference.column && row == reference.row))
                continue;
            const PixelOutcome lives = outlivedCount(delta, column);
            outliving.push_back({lives.isCount() ? lives.count() : reference.orbit.count, column, row});
        }
        std::erase_if(open, [&](int column) { return outcomes[column].isCount(); });
        return outliving;
    }

    // A reference living longer than `start`, found by sampling `samples` pixels along
    // each side of the view: in each round the longer orbit of the two longest lived
    // samples that outlive the reference so far, until none outlives it by a longer orbit.
    std::optional<Reference> longerReference(const Reference& start, int samples,
                                             int& tried) const {
        const std::vector<int> sampleRows = samplePositions(grid.rows, samples);
        // The samples not yet decided against a reference, by sampled row.
        std::vector<std::vector<int>> open(sampleRows.size(),
                                           samplePositions(grid.columns, samples));
        std::optional<Reference> longest;
        for (int round = 0; round < kReferenceRounds; ++round) {
            const std::vector<Sample> outliving =
                outlivingSamples(sampleRows, open, longest ? *longest : start);
            bool longer = false;
            const size_t tries = std::min<size_t>(outliving.size(), kCandidatesPerRound);
            std::vector<std::pair<Real, Real>> starts;
            for (size_t i = 0; i < tries; ++i)
                starts.emplace_back(pixelX(grid, outliving[i].column), pixelY(grid, outliving[i].row));
            std::vector<ReferenceOrbit> candidates = orbitsOf(starts, bitsHint);
            for (size_t i = 0; i < tries; ++i) {
                ++tried;
                if (candidates[i].count <= (longest ? *longest : start).orbit.count) continue;
                longest = referenceAt(std::move(candidates[i]), outliving[i].column, outliving[i].row);
                longer = true;
            }
            if (!longer) break;
        }
        return longest;
    }

    void chooseReference() {
        const int column = grid.columns / 2, row = grid.rows / 2;
        // Orbits that live long near the set need some 50 to 100 bits beyond the view's
        // own: the first starts with 64 more, which mostly spares it a second try.
        const auto centreOrbit = [&](OrbitFeed* feed) {
            return referenceAt(referenceOrbitAt(pixelX(grid, column), pixelY(grid, row),
                                                bitsForGrid(grid) + kOrbitMarginBits, PassBits::Fitted, feed),
                               column, row);
        };
        chosen.referencesTried = 1;
        std::optional<Reference> centre, longer;
        const auto search = [&] {
            bitsHint = centre->orbit.bits;
            longer = longerReference(*centre, std::min(kCoarseSamples, options.searchSamples),
                                     chosen.referencesTried);
        };
        // The series follows the centre's orbit pass by pass while the orbit is computed,
        // and goes on beside the search for a longer lived reference. Where the orbit had to
        // be computed again with more bits, the series is built again from it once it is
        // had.
        OrbitFeed feed;
        std::latch had(1);
        sideBySide(
            [&] {
                series = seriesAlong(feed);
                if (!feed.dropped()) return;
                had.wait();
                if (centre) series = seriesAlong(*centre);
            },
            [&] {
                try {
                    centre = centreOrbit(&feed);
                } catch (...) {
                    had.count_down();
                    throw;
                }
                had.count_down();
                search();
            },
            Alone::HereFirst);
        attachSeries(*centre, longer ? &*longer : nullptr);
        main = longer ? std::move(*longer) : std::move(*centre);
        bitsHint = std::max(bitsHint, main.orbit.bits);
        chosen.referenceColumn = main.column;
        chosen.referenceRow = main.row;
        chosen.referenceCount = main.orbit.count;
        chosen.referenceBits = main.orbit.bits;
    }

    // The series along the centre's orbit, over the whole view.
    OrbitSeries seriesAlong(const Reference& centre) const {
        const int columnReach = reachOf(centre.column, grid.columns);
        const int rowReach = reachOf(centre.row, grid.rows);
        if (wide) return OrbitSeries(centre.orbit, wideStep, columnReach, rowReach, false);
        return OrbitSeries(centre.orbit, std::max(1, columnReach) * std::fabs(dx),
                           std::max(1, rowReach) * std::fabs(dy));
    }

    // The same as the orbit is computed.
    OrbitSeries seriesAlong(const OrbitFeed& feed) const {
        const int columnReach = reachOf(grid.columns / 2, grid.columns);
        const int rowReach = reachOf(grid.rows / 2, grid.rows);
        if (wide) return OrbitSeries(feed, wideStep, columnReach, rowReach);
        return OrbitSeries(feed, std::max(1, columnReach) * std::fabs(dx), std::max(1, rowReach) * std::fabs(dy));
    }

    // The series' start and, when the main reference is another orbit, the centre less it
    // after the series' passes; no series where the main reference would not live past it.
    void attachSeries(const Reference& centre, const Reference* other) {
        seriesColumn = centre.column;
        seriesRow = centre.row;
        seriesStartX = centre.startX;
        seriesStartY = centre.startY;
        const int passes = series.passes();
        if (other != nullptr && passes > 0) {
            if (passes >= other->orbit.count)
                series = OrbitSeries();
            else
                seriesOffset(centre.orbit, *other, passes);
        }
        chosen.seriesPasses = series.passes();
    }

    // The centre's orbit less the other reference's after `passes`, rounded to double: from
    // the points held to 106 bits where that leaves the offset itself 66 bits (its rounding
    // then is all its error), else from both orbits iterated once more in full precision.
    void seriesOffset(const ReferenceOrbit& centre, const Reference& other, int passes) {
        const auto precise = [passes](const ReferenceOrbit& orbit) {
            return std::pair{dd::quickTwoSum(orbit.points[passes].x, orbit.lows[passes].x),
                             dd::quickTwoSum(orbit.points[passes].y, orbit.lows[passes].y)};
        };
        const auto [cx, cy] = precise(centre);
        const auto [ox, oy] = precise(other.orbit);
        seriesOffsetPreciseU = dd::subtract(cx, ox);
        seriesOffsetPreciseV = dd::subtract(cy, oy);
        seriesOffsetU = dd::toDouble(seriesOffsetPreciseU);
        seriesOffsetV = dd::toDouble(seriesOffsetPreciseV);
        const double scale = std::fabs(cx.hi) + std::fabs(cy.hi);
        // Each point is held to about 106 bits of its size.
        seriesOffsetError = 0x1p-100 * scale;
        if (std::fabs(seriesOffsetU) + std::fabs(seriesOffsetV) >= 0x1p-40 * scale) return;
        const long bits = std::max(centre.bits, other.orbit.bits);
        const auto [x1, y1] = orbitPointAfter(pixelX(grid, seriesColumn), pixelY(grid, seriesRow), passes, bits);
        const auto [x2, y2] = orbitPointAfter(pixelX(grid, other.column), pixelY(grid, other.row), passes, bits);
        const Real du = x1 - x2, dv = y1 - y2;
        seriesOffsetU = du.toDouble();
        seriesOffsetV = dv.toDouble();
        seriesOffsetPreciseU = {seriesOffsetU, (du - seriesOffsetU).toDouble()};
        seriesOffsetPreciseV = {seriesOffsetV, (dv - seriesOffsetV).toDouble()};
    }

    // The finer search from the main reference, for the pixels that outlive it.
    const std::optional<Reference>& secondReference() const {
        std::call_once(secondSearched, [this] {
            int tried = 0;
            second = longerReference(main, options.searchSamples, tried);
        });
        return second;
    }

    // The work on one row: what each pixel came to so far, the columns not decided yet,
    // and the counts the row gives.
    struct RowWork {
        SimdPath path;
        int row;
        int16_t* counts;
        const std::atomic<bool>* stop;
        std::vector<PixelOutcome> outcomes;
        std::vector<int> pending;
        // Pixels whose errors may have moved their escape, to be counted with more digits.
        std::vector<int> uncertain;
    };

    // The steps of a row, each on the pixels the ones before left pending, each false when
    // stopped.

    bool countAgainstSecond(RowWork& work) const {
        const std::optional<Reference>& other = secondReference();
        return !other || countAgainst(work, deltaRowOf(*other, work.row));
    }

    // Orbits of the row's own pixels, each from the middle of those still pending.
    bool countAgainstRowOrbits(RowWork& work) const {
        const Real y0 = pixelY(grid, work.row);
        for (int round = 0; round < options.rowReferences && !work.pending.empty() && !fewLeft(work);
             ++round) {
            const int column = work.pending[work.pending.size() / 2];
            const Reference local = referenceAt(referenceOrbitAt(pixelX(grid, column), y0, bitsHint),
                                                column, work.row);
            rowReferences.fetch_add(1, std::memory_order_relaxed);
            const DeltaRow delta =
                wide ? wideRowOf(local, work.row) : DeltaRow{&local.orbit, column, dx, 0.0, {}};
            if (!countAgainst(work, delta)) return false;
        }
        return true;
    }

    // The pixels left, with more digits.
    bool countPrecisely(RowWork& work) const {
        if (work.stop && work.stop->load(std::memory_order_relaxed)) return false;
        if (!preciseCountsOf(work.pending, work.row, work.counts, work.stop)) return false;
        work.pending.clear();
        return true;
    }

    bool fewLeft(const RowWork& work) const {
        return options.doubleDouble &&
               static_cast<int>(work.pending.size()) <= options.preciseRowPixels;
    }

    // The pending pixels counted against a reference; those it decides leave the pending.
    bool countAgainst(RowWork& work, const DeltaRow& delta) const {
        if (!passAgainst(work, delta)) return false;
        recountFromSeries({RowDelta{&work, &delta}});
        return countUncertain(work);
    }

    // The pending pixels' pass against a reference: those it decides leave the pending, its
    // uncertain pixels wait in work.uncertain.
    bool passAgainst(RowWork& work, const DeltaRow& delta) const {
        if (!deltaCounts(work.path, delta, work.pending.data(), static_cast<int>(work.pending.size()),
                         work.outcomes.data(), work.stop))
            return false;
        std::erase_if(work.pending, [&](int column) { return decided(work, delta, column); });
        return true;
    }

    // The row's uncertain pixels that their series start left so, with more digits.
    bool countUncertain(RowWork& work) const {
        const bool counted = preciseCountsOf(work.uncertain, work.row, work.counts, work.stop);
        work.uncertain.clear();
        return counted;
    }

    // The rows counted together (rowsCounts): each row's pass against the main reference
    // first, then the uncertain pixels of all of them counted again from their series
    // starts at once, so that they fill the double-double count's lanes where each row
    // mostly has one; then each row goes on alone.
    bool countRowsTogether(std::vector<RowWork>& works) const {
        std::vector<DeltaRow> deltas;
        deltas.reserve(works.size());
        std::vector<RowDelta> rows;
        for (RowWork& work : works) {
            deltas.push_back(deltaRowOf(main, work.row));
            if (!passAgainst(work, deltas.back())) return false;
            rows.push_back({&work, &deltas.back()});
        }
        recountFromSeries(rows);
        for (RowWork& work : works)
            if (!countUncertain(work) || !countRest(work)) return false;
        return true;
    }

    // A row's steps after its pass against the main reference.
    bool countRest(RowWork& work) const {
        if (!fewLeft(work) && !(countAgainstSecond(work) && countAgainstRowOrbits(work))) return false;
        return countPrecisely(work);
    }

    // A row's work and its pass's delta row.
    struct RowDelta {
        RowWork* work;
        const DeltaRow* delta;
    };

    // The uncertain pixels of rows whose series gives their starts in double-double: counted
    // again in double-double from where the series brings them (a small part of a count
    // from the first pass), the pixels of all the rows side by side, each pixel's count its
    // own whatever counts beside it; those it leaves uncertain stay so, for a count from the
    // first pass. They skip the count in double from their own deltas (withoutSeries): its
    // errors, measured, can outgrow the share of its tangent taken for them by far (3.4
    // million units of the last place of the tangent after 2023 passes, where the reference
    // lingered near 0), while those of double-double stay far beneath what decides.
    void recountFromSeries(const std::vector<RowDelta>& rows) const {
        if (!options.doubleDouble) return;
        struct Recount {
            RowWork* work;
            int column;
            const SeriesRow* series;
        };
        std::vector<Recount> recounts;
        for (const RowDelta& row : rows) {
            const SeriesRow& series = row.delta->series;
            if (!series.hasPreciseStarts()) continue;
            for (int column : row.work->uncertain)
                recounts.push_back({row.work, column, &series});
        }
        if (recounts.empty()) return;
        std::vector<DoubleDouble> us, vs;
        std::vector<Tangent> tangents;
        for (const Recount& recount : recounts) {
            const PreciseStart start = recount.series->preciseStart(
                recount.column, seriesOffsetOf(pixelX(grid, recount.column), seriesStartX));
            us.push_back(start.u);
            vs.push_back(start.v);
            tangents.push_back({start.tangentX, start.tangentY});
        }
        buildPrecise();
        const int n = static_cast<int>(recounts.size());
        std::vector<PixelOutcome> outcomes(recounts.size(), PixelOutcome::uncertain());
        seriesPrecise.fetch_add(n, std::memory_order_relaxed);
        // The pixels that start after the same passes go together.
        for (int i = 0, j = 0; i < n; i = j) {
            const int start = recounts[i].series->passes();
            for (j = i + 1; j < n && recounts[j].series->passes() == start;) ++j;
            preciseCounts(preciseMain, us.data() + i, vs.data() + i, j - i, outcomes.data() + i,
                          PreciseArithmetic::Best, start, tangents.data() + i);
        }
        for (const RowDelta& row : rows)
            if (row.delta->series.hasPreciseStarts()) row.work->uncertain.clear();
        for (int i = 0; i < n; ++i) {
            if (outcomes[i].isCount())
                recounts[i].work->counts[recounts[i].column] = outcomes[i].count();
            else
                recounts[i].work->uncertain.push_back(recounts[i].column);
        }
    }

    // An uncertain pixel that started from a series, counted again from its own delta pass
    // by pass: the series' terms may cancel to a start whose errors weigh far more than
    // those the passes add, and this costs a small part of a count with more digits.
    PixelOutcome withoutSeries(const DeltaRow& delta, int column) const {
        // Below the doubles' range a pixel has no delta of its own in double (a count from
        // the linear stage, measured, decides almost none of them: its errors are those of
        // as many passes).
        if (delta.series.passes() == 0 || wide) return PixelOutcome::uncertain();
        seriesRecounts.fetch_add(1, std::memory_order_relaxed);
        const PixelOutcome outcome =
            deltaCount(DeltaRow{delta.orbit, delta.referenceColumn, delta.dx, delta.dv, {}}, column);
        return outcome.isCount() ? outcome : PixelOutcome::uncertain();
    }

    // Whether the pixel is decided now, its count then written: a pixel that outlived the
    // reference goes on in double where that decides it, and one whose errors may have
    // moved its escape is counted with more digits once the row's pass is done, beside the
    // others of its row.
    bool decided(RowWork& work, const DeltaRow& delta, int column) const {
        PixelOutcome& outcome = work.outcomes[column];
        if (outcome.isOutlived()) {
            outcome = outlivedCount(delta, column);
            if (outcome.isCount()) continuedPixels.fetch_add(1, std::memory_order_relaxed);
        }
        if (outcome.isUncertain()) {
            uncertainPixels.fetch_add(1, std::memory_order_relaxed);
            // Counted again once the row's pass is done, from its series start in
            // double-double first (recountFromSeries), where the series gives one.
            if (!delta.series.hasPreciseStarts() || !options.doubleDouble) outcome = withoutSeries(delta, column);
            if (!outcome.isCount()) {
                work.uncertain.push_back(column);  // counted with more digits next
                return true;
            }
        }
        if (outcome.isUnresolved()) return false;
        work.counts[column] = outcome.count();
        return true;
    }
};

DeepScan::DeepScan(DeepGrid grid, DeepScanOptions options) : impl_(new Impl) {
    Impl& p = *impl_;
    p.options = options;
    p.options.searchSamples = std::max(1, options.searchSamples);
    p.grid = std::move(grid);
    p.dx = p.grid.dx.toDouble();
    p.dy = p.grid.dy.toDouble();
    p.wide = isWide(p.grid);
    if (p.wide) p.wideStep = wideStepOf(p.grid);
    if (p.grid.columns > 0 && p.grid.rows > 0) p.chooseReference();
}

DeepScan::~DeepScan() = default;

const DeepGrid& DeepScan::grid() const { return impl_->grid; }

bool DeepScan::rowCounts(SimdPath path, int row, int16_t* counts,
                         const std::atomic<bool>* stop) const {
    return rowsCounts(path, &row, &counts, 1, stop);
}

int DeepScan::rowsTogether() const { return impl_->options.rowsTogether; }

bool DeepScan::rowsCounts(SimdPath path, const int* rows, int16_t* const* counts, int n,
                          const std::atomic<bool>* stop) const {
    const Impl& p = *impl_;
    std::vector<Impl::RowWork> works;
    works.reserve(static_cast<size_t>(std::max(0, n)));
    for (int i = 0; i < n; ++i) {
        works.push_back(Impl::RowWork{path, rows[i], counts[i], stop,
                                      std::vector<PixelOutcome>(p.grid.columns),
                                      std::vector<int>(p.grid.columns), {}});
        for (int c = 0; c < p.grid.columns; ++c) works.back().pending[c] = c;
    }
    return p.countRowsTogether(works);
}

DeepStats DeepScan::stats() const {
    const Impl& p = *impl_;
    DeepStats stats = p.chosen;
    stats.continuedPixels = p.continuedPixels.load();
    stats.rowReferences = p.rowReferences.load();
    stats.precisePixels = p.precisePixels.load();
    stats.uncertainPixels = p.uncertainPixels.load();
    stats.directPixels = p.directPixels.load();
    stats.directRetries = p.directRetries.load();
    stats.directMostBits = p.directMostBits.load();
    stats.seriesRecounts = p.seriesRecounts.load();
    stats.seriesPrecise = p.seriesPrecise.load();
    return stats;
}

}  // namespace quorvane::deep
