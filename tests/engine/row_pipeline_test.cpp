// The row pipeline and its kernels against the scalar loop: the same counts at every
// thread count, ring depth, scan direction and instruction set; cancelling, destroying
// and nesting pipelines leave no work behind.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <numeric>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/iteration.h"
#include "engine/kernel.h"
#include "engine/row_pipeline.h"

namespace quorvane {
namespace {

using Rows = std::vector<std::vector<int16_t>>;

struct View {
    const char* name;
    double xstr, xend, ystr, yend;
    int columns, rows;
};

// A repelling fixed point of the map: close around it lie points whose rounded orbits never
// leave, so the 32767 cap decides their counts, next to points that leave after ~1600 passes.
constexpr double kFixedX = -0.503490419104740081, kFixedY = 0.134530432408552245;

const View kViews[] = {
    {"start-up", -2.8, 1.8, -2.3, 2.3, 61, 47},
    {"deep", 0.43059820775999996, 0.43059821776, -0.15730391781, -0.15730390781, 33, 21},
    {"outside", 10, 14, 10, 14, 37, 5},
    {"capped", kFixedX - 5e-16, kFixedX + 5e-16, kFixedY - 5e-16, kFixedY + 5e-16, 7, 5},
    // wider than every kernel's lanes, so that lanes are handed new pixels mid-row, also
    // where neighbours reach the cap
    {"capped, wide", kFixedX - 5e-16, kFixedX + 5e-16, kFixedY - 5e-16, kFixedY + 5e-16, 97, 3},
    {"deep, wide", 0.43059820775999996, 0.43059821776, -0.15730391781, -0.15730390781, 131, 2},
    // narrow pictures: every lane count leaves a different tail
    {"width 1", -2.8, 1.8, -2.3, 2.3, 1, 3},
    {"width 2", -2.8, 1.8, -2.3, 2.3, 2, 3},
    {"width 3", -1.1, 0.3, -0.6, 0.7, 3, 3},
    {"width 5", -1.1, 0.3, -0.6, 0.7, 5, 3},
    {"width 9", -1.1, 0.3, -0.6, 0.7, 9, 3},
};

ScanPlan planOf(const View& view, bool bottomUp) {
    ScanPlan plan;
    plan.xstr1 = view.xstr;
    plan.ystr1 = view.ystr;
    plan.dx = (view.xend - view.xstr) / view.columns;
    plan.dy = (view.yend - view.ystr) / view.rows;
    plan.columns = view.columns;
    plan.rowCount = view.rows;
    plan.firstRow = static_cast<int16_t>(bottomUp ? view.rows - 1 : 0);
    plan.step = static_cast<int16_t>(bottomUp ? -1 : 1);
    return plan;
}

Rows reference(const ScanPlan& plan) {
    Rows rows;
    for (int i = 0; i < plan.rowCount; ++i) {
        std::vector<int16_t> counts(plan.columns);
        computeRowCounts(plan, static_cast<int16_t>(plan.firstRow + i * plan.step), counts.data());
        rows.push_back(counts);
    }
    return rows;
}

std::vector<int16_t> take(RowPipeline& pipeline, int columns) {
    const int16_t* counts = pipeline.nextRow();
    return std::vector<int16_t>(counts, counts + columns);
}

Rows drain(const ScanPlan& plan, const PipelineOptions& options) {
    RowPipeline pipeline(plan, options);
    Rows rows;
    for (int i = 0; i < plan.rowCount; ++i) rows.push_back(take(pipeline, plan.columns));
    return rows;
}

std::vector<SimdPath> availablePaths() {
    std::vector<SimdPath> paths;
    for (SimdPath path : kSimdPaths)
        if (simdPathAvailable(path)) paths.push_back(path);
    return paths;
}

PipelineOptions optionsOf(int threads, int depth, SimdPath simd) {
    PipelineOptions options;
    options.threads = threads;
    options.ringDepth = depth;
    options.simd = simd;
    options.minPixelsForWorkers = 0;  // workers even for these small scans
    return options;
}

// Threads of this process, where the system tells (Linux); -1 elsewhere.
int threadsOfProcess() {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error) return -1;
    return static_cast<int>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// Threads of this process once joined threads have left the system's list: a thread that
// has been joined can still be listed for a moment. Gives up after a second.
int threadsAfterJoin(int expected) {
    for (int wait = 0; wait < 1000 && threadsOfProcess() != expected; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threadsOfProcess();
}

TEST(RowPipeline, CountsEqualTheScalarLoopForEveryThreadCountDepthAndPath) {
    struct Threads {
        int threads, depth;
    };
    const Threads settings[] = {{0, 0}, {1, 1}, {2, 3}, {8, 0}};
    int viewNumber = 0;
    for (const View& view : kViews) {
        const bool bottomUp = viewNumber++ % 2 == 1;
        const ScanPlan plan = planOf(view, bottomUp);
        const Rows expected = reference(plan);
        for (SimdPath path : availablePaths())
            for (const Threads& t : settings)
                EXPECT_EQ(drain(plan, optionsOf(t.threads, t.depth, path)), expected)
                    << view.name << (bottomUp ? " bottom-up" : " top-down") << ", "
                    << simdPathName(path) << ", " << t.threads << " threads, depth " << t.depth;
    }
}

// Keeps a copy of each row's counts, reversed, and the sum of them after it: what a row was
// finished from, so that a finished row delivered beside another row's counts shows.
struct CopyingFinish final : RowFinish {
    static size_t bytesFor(int columns) { return sizeof(int16_t) * columns + sizeof(int64_t); }
    void finish(int, const int16_t* counts, int columns, uint8_t* memory) const override {
        int64_t sum = 0;
        for (int c = 0; c < columns; ++c) {
            const int16_t count = counts[columns - 1 - c];
            std::memcpy(memory + sizeof(int16_t) * c, &count, sizeof count);
            sum += count;
        }
        std::memcpy(memory + sizeof(int16_t) * columns, &sum, sizeof sum);
    }
};

TEST(RowPipeline, EachRowComesFinishedFromItsOwnCounts) {
    const CopyingFinish finish;
    struct Threads {
        int threads, depth;
    };
    // No workers (the drawing thread finishes every row), a ring of one row, rows drawn
    // past a cancel (on the drawing thread again) and more workers than rows.
    const Threads settings[] = {{0, 0}, {1, 1}, {3, 2}, {8, 0}};
    for (const View& view : {kViews[1], kViews[4]}) {
        const ScanPlan plan = planOf(view, true);
        const Rows expected = reference(plan);
        for (const Threads& t : settings) {
            const PipelineOptions options = optionsOf(t.threads, t.depth, bestSimdPath());
            RowPipeline pipeline(plan, options,
                                 RowBuffers(plan.columns, plan.rowCount, options,
                                            CopyingFinish::bytesFor(plan.columns)),
                                 &finish);
            for (int i = 0; i < plan.rowCount; ++i) {
                if (i == plan.rowCount - 1) pipeline.cancel();
                const std::vector<int16_t> counts = take(pipeline, plan.columns);
                const uint8_t* finished = pipeline.finishedRow();
                ASSERT_NE(finished, nullptr);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(finished) % 64, 0u);
                std::vector<int16_t> copy(plan.columns);
                std::memcpy(copy.data(), finished, sizeof(int16_t) * plan.columns);
                std::reverse(copy.begin(), copy.end());
                int64_t sum = 0;
                std::memcpy(&sum, finished + sizeof(int16_t) * plan.columns, sizeof sum);
                const std::string where = std::string(view.name) + ", " + std::to_string(t.threads) +
                                          " threads, row " + std::to_string(i);
                EXPECT_EQ(counts, expected[i]) << where;
                EXPECT_EQ(copy, expected[i]) << where;
                EXPECT_EQ(sum, std::accumulate(counts.begin(), counts.end(), int64_t{0})) << where;
            }
        }
    }
}

// Confines the calling thread (and the threads it starts) to one processor while it lives.
struct OneProcessor {
    cpu_set_t before;
    bool confined = false;
    OneProcessor() {
        CPU_ZERO(&before);
        if (sched_getaffinity(0, sizeof before, &before) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        confined = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor() {
        if (confined) sched_setaffinity(0, sizeof before, &before);
    }
};

TEST(RowPipeline, OnOneProcessorEveryRowComesWhateverTheWorkers) {
    // There the drawing thread counts no rows and is woken only once the workers can claim
    // no more: with one worker, with more workers than processors (rows done out of
    // order), with a ring of one row, and cancelled midway.
    const OneProcessor confined;
    if (!confined.confined) GTEST_SKIP() << "the system does not confine threads";
    const ScanPlan plan = planOf(kViews[0], true);
    const Rows expected = reference(plan);
    for (const int threads : {1, 3})
        for (const int depth : {1, 0}) {
            EXPECT_EQ(drain(plan, optionsOf(threads, depth, bestSimdPath())), expected)
                << threads << " workers, depth " << depth;
            RowPipeline pipeline(plan, optionsOf(threads, depth, bestSimdPath()));
            EXPECT_EQ(take(pipeline, plan.columns), expected[0]);
            pipeline.cancel();
            EXPECT_EQ(take(pipeline, plan.columns), expected[1]);
        }
}

TEST(RowPipeline, TheCappedViewsReallyReachTheCap) {
    // Guards the fixtures above: without capped pixels the cap would go untested.
    for (const View& view : {kViews[3], kViews[4]}) {
        const Rows rows = reference(planOf(view, false));
        int capped = 0, escaped = 0;
        for (const auto& row : rows)
            for (int16_t count : row) (count == kMaxCount ? capped : escaped) += 1;
        EXPECT_GT(capped, 0) << view.name;
        EXPECT_GT(escaped, 0) << view.name;
    }
}

TEST(RowPipeline, TheViewsHoldEscapesAtOddAndEvenPassesNextToTheCap) {
    // Guards the fixtures above for the kernels that test escape after every second pass:
    // pixels that leave at the first pass of a pair and at the second, in the same rows as
    // pixels at the cap and with lanes refilled between them.
    for (const View& view : {kViews[1], kViews[4], kViews[5]}) {
        int odd = 0, even = 0;
        for (const auto& row : reference(planOf(view, false)))
            for (int16_t count : row)
                if (count < kMaxCount) (count % 2 == 1 ? odd : even) += 1;
        EXPECT_GT(odd, 0) << view.name;
        EXPECT_GT(even, 0) << view.name;
    }
}

TEST(RowKernel, EveryPathGivesTheScalarCountsAlsoForNonFiniteAndHugeStarts) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        double xstr1, dx, y0;
        int columns;
    };
    const Row rows[] = {
        {"across the picture", -5, 0.0937, 0.21, 107},
        {"near the escape circle", 4.2, 0.0013, 1.4, 61},
        {"negative zero", -0.0, 0.0, -0.0, 5},
        {"NaN start", nan, 1, 0.5, 9},
        {"NaN row", -1, 0.25, nan, 9},
        {"infinite step", 0.5, inf, 0.1, 9},   // column 0 is NaN, the others infinite
        {"overflowing squares", -1e200, 3e199, 1e160, 11},
        {"tiny values", 1e-310, 1e-311, -1e-309, 13},
    };
    for (const Row& row : rows) {
        std::vector<int16_t> expected(row.columns);
        for (int c = 0; c < row.columns; ++c)
            expected[c] = escapeCount(row.xstr1 + static_cast<double>(c) * row.dx, row.y0);
        for (SimdPath path : availablePaths()) {
            std::vector<int16_t> counts(row.columns, -1);
            EXPECT_TRUE(rowCounts(path, row.xstr1, row.dx, row.y0, row.columns, counts.data()));
            EXPECT_EQ(counts, expected) << row.name << ", " << simdPathName(path);
        }
    }
}

TEST(RowKernel, ASetStopFlagEndsTheRowEarly) {
    const std::atomic<bool> stop{true};
    for (SimdPath path : availablePaths()) {
        std::vector<int16_t> counts(64, -1);
        EXPECT_FALSE(rowCounts(path, kFixedX, 1e-17, kFixedY, 64, counts.data(), &stop))
            << simdPathName(path);
    }
}

// Rows close around the fixed point, about 256 × 14000 passes each: a pipeline that kept computing after
// cancel() or destruction would take minutes to let go.
ScanPlan expensivePlan() {
    ScanPlan plan;
    plan.xstr1 = kFixedX - 2e-15;
    plan.dx = 1e-17;
    plan.ystr1 = kFixedY;
    plan.dy = 1e-17;
    plan.columns = 256;
    plan.rowCount = 4000;
    return plan;
}

TEST(RowPipeline, CancelStopsEveryWorkerAndStaysWithinTheRing) {
    const int threadsBefore = threadsOfProcess();
    const ScanPlan plan = expensivePlan();
    RowPipeline pipeline(plan, optionsOf(4, 3, bestSimdPath()));
    ScanPlan firstRows = plan;
    firstRows.rowCount = 3;
    const Rows expected = reference(firstRows);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(take(pipeline, plan.columns), expected[i]);
    pipeline.cancel();
    const PipelineStats stats = pipeline.stats();
    EXPECT_EQ(stats.workers, 4);
    EXPECT_EQ(stats.threadsRunning, 0);
    EXPECT_EQ(stats.depth, 3);
    EXPECT_LE(stats.rowsStarted, stats.rowsDelivered + stats.depth);
    if (threadsBefore > 0) {
        EXPECT_EQ(threadsAfterJoin(threadsBefore), threadsBefore);
    }
    // A row asked for after all is still right, computed on the asking thread.
    EXPECT_EQ(take(pipeline, plan.columns), expected[2]);
}

TEST(RowPipeline, DestroyingAPipelineMidScanLeavesNoThread) {
    const int threadsBefore = threadsOfProcess();
    if (threadsBefore < 0) GTEST_SKIP() << "no per-process thread list on this system";
    {
        RowPipeline pipeline(expensivePlan(), optionsOf(4, 0, bestSimdPath()));
        pipeline.nextRow();
        EXPECT_GT(threadsOfProcess(), threadsBefore);
    }
    EXPECT_EQ(threadsAfterJoin(threadsBefore), threadsBefore);
}

TEST(RowPipeline, SmallScansStartNoThreadByDefault) {
    const View tiny{"3 x 2", -2.8, 1.8, -2.3, 2.3, 3, 2};
    const ScanPlan plan = planOf(tiny, true);
    RowPipeline pipeline(plan, defaultPipelineOptions());
    EXPECT_EQ(pipeline.stats().workers, 0);
    EXPECT_EQ(take(pipeline, 3), reference(plan)[0]);
}

TEST(RowPipeline, ANestedPipelineGetsItsOwnRowsWhileTheOuterOneWaits) {
    const ScanPlan outerPlan = planOf({"outer", -2.8, 1.8, -2.3, 2.3, 200, 60}, true);
    const ScanPlan innerPlan = planOf(kViews[1], false);
    const Rows outerExpected = reference(outerPlan);
    RowPipeline outer(outerPlan, optionsOf(4, 4, bestSimdPath()));
    Rows outerRows;
    for (int i = 0; i < 5; ++i) outerRows.push_back(take(outer, outerPlan.columns));
    EXPECT_EQ(drain(innerPlan, optionsOf(4, 2, bestSimdPath())), reference(innerPlan));
    const PipelineStats paused = outer.stats();
    EXPECT_LE(paused.rowsStarted, paused.rowsDelivered + paused.depth);
    while (static_cast<int>(outerRows.size()) < outerPlan.rowCount)
        outerRows.push_back(take(outer, outerPlan.columns));
    EXPECT_EQ(outerRows, outerExpected);
}

TEST(PipelineSettings, EnvironmentTextsAreTakenOrRefusedByName) {
    const SimdPath best = bestSimdPath();
    struct Case {
        const char* threads;
        const char* simd;
        int hardware;
        int wantThreads;
        SimdPath wantSimd;
        const char* message;  // part of the one message expected, or null for none
    };
    const Case cases[] = {
        {nullptr, nullptr, 15, 15, best, nullptr},
        {nullptr, nullptr, 0, 1, best, nullptr},  // hardware count unknown
        {"1", "off", 15, 1, SimdPath::Scalar, nullptr},
        {"0", "sse2", 15, 0, SimdPath::Sse2, nullptr},
        {"1024", nullptr, 4, 1024, best, nullptr},
        {"abc", nullptr, 6, 6, best, "QUORVANE_THREADS=\"abc\" ignored"},
        {"-1", nullptr, 6, 6, best, "from 0 to 1024; using 6."},
        {"1025", nullptr, 6, 6, best, "QUORVANE_THREADS=\"1025\""},
        {"4x", nullptr, 6, 6, best, "QUORVANE_THREADS=\"4x\""},
        {"", nullptr, 6, 6, best, "QUORVANE_THREADS=\"\""},
        {nullptr, "AVX2", 6, 6, best, "QUORVANE_SIMD=\"AVX2\" ignored: it must be off, sse2, avx2 or avx512"},
        {nullptr, "", 6, 6, best, "QUORVANE_SIMD=\"\""},
    };
    for (const Case& c : cases) {
        const PipelineSettings settings = settingsFrom(c.threads, c.simd, c.hardware);
        const std::string label = std::string(c.threads ? c.threads : "(unset)") + " / " +
                                  (c.simd ? c.simd : "(unset)");
        EXPECT_EQ(settings.options.threads, c.wantThreads) << label;
        EXPECT_EQ(settings.options.simd, c.wantSimd) << label;
        if (c.message) {
            ASSERT_EQ(settings.messages.size(), 1u) << label;
            EXPECT_NE(settings.messages[0].find(c.message), std::string::npos)
                << label << ": " << settings.messages[0];
        } else {
            EXPECT_TRUE(settings.messages.empty()) << label;
        }
    }
    for (SimdPath path : {SimdPath::Avx2, SimdPath::Avx512}) {
        const std::string name(simdPathName(path));
        const PipelineSettings wide = settingsFrom(nullptr, name.c_str(), 2);
        if (simdPathAvailable(path)) {
            EXPECT_EQ(wide.options.simd, path) << name;
        } else {
            ASSERT_EQ(wide.messages.size(), 1u) << name;
            EXPECT_NE(wide.messages[0].find("this processor cannot run it"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// Counts every row as its number, but a worker thread cannot have the memory for any row
// from the fifth on: the drawing thread then counts them itself.
class MemoryShortOnWorkers final : public RowSource {
public:
    explicit MemoryShortOnWorkers(std::thread::id drawing) : drawing_(drawing) {}
    bool rowCounts(SimdPath, int row, int16_t* counts, const std::atomic<bool>*) const override {
        if (row >= 4 && std::this_thread::get_id() != drawing_) throw std::bad_alloc();
        std::fill(counts, counts + kColumns, static_cast<int16_t>(row + 1));
        return true;
    }
    static constexpr int kColumns = 300;

private:
    std::thread::id drawing_;
};

// Counts every row as its number, several rows at a time, and notes how often each row was
// counted and whether the rows of a call follow each other in the scan.
class RowsTogether final : public RowSource {
public:
    RowsTogether(int rows, int step) : counted_(static_cast<size_t>(rows)), step_(step) {}
    bool rowCounts(SimdPath path, int row, int16_t* counts, const std::atomic<bool>* stop) const override {
        return rowsCounts(path, &row, &counts, 1, stop);
    }
    int rowsTogether() const override { return 5; }
    bool rowsCounts(SimdPath, const int* rows, int16_t* const* counts, int n,
                    const std::atomic<bool>*) const override {
        for (int i = 0; i < n; ++i) {
            if (i > 0 && rows[i] != rows[i - 1] + step_) inOrder_ = false;
            if (n > 1) together_ = true;
            ++counted_[rows[i]];
            std::fill(counts[i], counts[i] + kColumns, static_cast<int16_t>(rows[i] + 1));
        }
        return true;
    }
    static constexpr int kColumns = 300;
    bool countedOnce() const {
        return std::all_of(counted_.begin(), counted_.end(), [](const std::atomic<int>& c) { return c == 1; });
    }
    bool inOrder() const { return inOrder_; }
    bool together() const { return together_; }

private:
    mutable std::vector<std::atomic<int>> counted_;
    mutable std::atomic<bool> inOrder_{true}, together_{false};
    int step_;
};

// A source that counts rows together is given runs of rows that follow each other in the
// scan, each row once, and every row comes out in scan order, in both directions.
TEST(RowPipeline, RowsCountedTogetherComeOutInScanOrder) {
    for (const int step : {1, -1}) {
        ScanPlan plan;
        plan.rowCount = 400;
        plan.step = step;
        plan.firstRow = step > 0 ? 0 : plan.rowCount - 1;
        plan.columns = RowsTogether::kColumns;
        const RowsTogether source(plan.rowCount, step);
        plan.source = &source;
        {
            RowPipeline pipeline(plan, optionsOf(4, 0, SimdPath::Scalar));
            for (int i = 0; i < plan.rowCount; ++i) {
                const int row = plan.firstRow + i * step;
                const int16_t* counts = pipeline.nextRow();
                ASSERT_EQ(counts[0], row + 1) << row;
                ASSERT_EQ(counts[plan.columns - 1], row + 1) << row;
            }
        }
        EXPECT_TRUE(source.countedOnce()) << step;
        EXPECT_TRUE(source.inOrder()) << step;
        EXPECT_TRUE(source.together()) << step;
    }
}

TEST(RowPipeline, AWorkerShortOfMemoryLeavesItsRowsToTheDrawingThread) {
    const MemoryShortOnWorkers source(std::this_thread::get_id());
    ScanPlan plan;
    plan.source = &source;
    plan.rowCount = 400;
    plan.columns = MemoryShortOnWorkers::kColumns;
    RowPipeline pipeline(plan, optionsOf(4, 0, SimdPath::Scalar));
    for (int row = 0; row < plan.rowCount; ++row) {
        const int16_t* counts = pipeline.nextRow();
        ASSERT_EQ(counts[0], row + 1) << row;
        ASSERT_EQ(counts[plan.columns - 1], row + 1) << row;
    }
}

}  // namespace
}  // namespace quorvane
