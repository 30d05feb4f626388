// The poster's plane mapping and its row loop: a square poster steps exactly as a render
// of its size, a longer side extends the square about its centre, and the rows reach the
// sink in the order it asks for, the same at every thread count, stopping and failing
// after the row in progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/pass_progress.h"
#include "engine/poster.h"
#include "engine/row_pipeline.h"
#include "engine/state.h"

namespace quorvane {
namespace {

using Rows = std::vector<std::vector<int16_t>>;

// Keeps every row it is given, in the order given; fails at row `failAt` when set.
class CollectingSink : public PosterSink {
public:
    explicit CollectingSink(bool bottomUp, int failAt = -1) : bottomUp_(bottomUp), failAt_(failAt) {}
    bool bottomUp() const override { return bottomUp_; }
    std::string writeRow(const int16_t* counts, int width) override {
        if (static_cast<int>(rows.size()) == failAt_) return "disk on fire";
        rows.emplace_back(counts, counts + width);
        return {};
    }
    Rows rows;

private:
    bool bottomUp_;
    int failAt_;
};

PipelineOptions withThreads(int threads) {
    PipelineOptions options;
    options.threads = threads;
    options.minPixelsForWorkers = 0;  // workers even for these small posters
    return options;
}

TEST(PosterPlan, SquarePosterStepsExactlyAsARenderOfItsSize) {
    const PosterView view = posterViewOfCentre(0.42, -0.92, 4);
    // A typed zoom's entry: the start-up size about the centre, divided by the amplification.
    EXPECT_EQ(view.xstr, 0.42 - ((1.8 - -2.8) / 2) / 4);
    EXPECT_EQ(view.yend, -0.92 + ((2.3 - -2.3) / 2) / 4);
    for (int n : {1, 7, 500}) {
        PosterGeometry g;
        ASSERT_FALSE(planPoster(view, n, n, g));
        EXPECT_EQ(g.xstr1, view.xstr);
        EXPECT_EQ(g.ystr1, view.ystr);
        EXPECT_EQ(g.dx, (view.xend - view.xstr) / static_cast<double>(n));
        EXPECT_EQ(g.dy, (view.yend - view.ystr) / static_cast<double>(n));
    }
}

TEST(PosterPlan, LongerSideExtendsTheSquareAboutItsCentre) {
    ViewEntry entry{-1, 1, -0.5, 1.5, 2, true, {}};
    const PosterView view = posterViewOfEntry(entry);
    EXPECT_EQ(view.xcenter, 0);
    EXPECT_EQ(view.ycenter, 0.5);
    PosterGeometry square, wide, tall;
    ASSERT_FALSE(planPoster(view, 100, 100, square));
    ASSERT_FALSE(planPoster(view, 301, 100, wide));
    ASSERT_FALSE(planPoster(view, 100, 260, tall));
    EXPECT_EQ(wide.dx, square.dx);
    EXPECT_EQ(wide.dy, square.dy);
    EXPECT_EQ(wide.ystr1, square.ystr1);
    EXPECT_EQ(tall.xstr1, square.xstr1);
    // The plane's middle lies in the middle of the longer side: half a pixel's step of
    // the square's own left edge, 100.5 columns further left.
    EXPECT_DOUBLE_EQ(wide.xstr1, -1 - 100.5 * square.dx);
    EXPECT_DOUBLE_EQ(wide.xstr1 + 301 * wide.dx, 1 + 100.5 * square.dx);
    EXPECT_DOUBLE_EQ(tall.ystr1 + 130 * tall.dy, 0.5);
}

TEST(PosterPlan, SizesOutsideTheRangeAndInfiniteStepsAreRefused) {
    const PosterView view = posterViewOfCentre(0, 0, 1);
    PosterGeometry g;
    // The reason of the refusal, or the empty text when there is none.
    const auto reasonOf = [](const std::optional<Refusal>& refusal) {
        return refusal ? refusal->reason : std::string();
    };
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 3}, {kMaxPosterSide + 1, 1}})
        EXPECT_NE(reasonOf(planPoster(view, w, h, g)).find("refused: each side must be 1 to 1000000"),
                  std::string::npos) << w << "x" << h;
    EXPECT_FALSE(planPoster(view, kMaxPosterSide, 1, g));
    EXPECT_NE(reasonOf(planPoster(posterViewOfCentre(0, 0, 1e-308), 10, 10, g)).find("not a finite number"),
              std::string::npos);
}

TEST(PosterRows, EveryRowOnceInTheSinksOrderAtEveryThreadCount) {
    PosterGeometry g;
    ASSERT_FALSE(planPoster(posterViewOfCentre(-0.5, 0.1, 3), 37, 23, g));
    Rows expected;
    for (int row = 0; row < g.height; ++row) {
        ScanPlan plan;
        plan.xstr1 = g.xstr1, plan.dx = g.dx, plan.ystr1 = g.ystr1, plan.dy = g.dy;
        plan.columns = g.width;
        std::vector<int16_t> counts(g.width);
        computeRowCounts(plan, row, counts.data());
        expected.push_back(counts);
    }
    for (int threads : {0, 1, 3, 8}) {
        for (bool bottomUp : {false, true}) {
            CollectingSink sink(bottomUp);
            const PosterResult result = renderPoster(g, sink, withThreads(threads), nullptr, {});
            EXPECT_EQ(result.end, PosterResult::End::Complete);
            EXPECT_EQ(result.rowsWritten, g.height);
            Rows got = sink.rows;
            if (bottomUp) std::reverse(got.begin(), got.end());
            EXPECT_EQ(got, expected) << threads << " threads, bottom-up " << bottomUp;
        }
    }
}

TEST(PosterRows, StopAndSinkFailureEndAfterTheRowInProgress) {
    PosterGeometry g;
    ASSERT_FALSE(planPoster(posterViewOfCentre(0, 0, 1), 50, 40, g));
    std::atomic<bool> stop{false};
    CollectingSink stopped(false);
    const PosterResult halted = renderPoster(g, stopped, withThreads(4), &stop, [&](int rows) {
        if (rows == 5) stop = true;
    });
    EXPECT_EQ(halted.end, PosterResult::End::Stopped);
    EXPECT_EQ(halted.rowsWritten, 5);
    EXPECT_EQ(stopped.rows.size(), 5u);

    CollectingSink failing(true, 7);
    const PosterResult failed = renderPoster(g, failing, withThreads(4), nullptr, {});
    EXPECT_EQ(failed.end, PosterResult::End::Failed);
    EXPECT_EQ(failed.rowsWritten, 7);
    EXPECT_EQ(failed.reason, "disk on fire");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The progress of a poster over all its passes: a pass of a two-pass poster counts half the
// work, the rate counts the rows of every pass, and the time left is the rest at that rate.
TEST(PosterProgressText, CoversEveryPassAndTellsTheTimeLeft) {
    struct Case {
        PassProgress progress;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {{1, 8000, 1, 2000}, 10, "25 % (2000 of 8000 rows), 200 rows/s, 0:30 left"},
        {{2, 8000, 1, 2000}, 10, "12 % (pass 1 of 2: 2000 of 8000 rows), 200 rows/s, 1:10 left"},
        {{2, 8000, 2, 4000}, 60, "75 % (pass 2 of 2: 4000 of 8000 rows), 200 rows/s, 0:20 left"},
        {{2, 100, 2, 100}, 5, "100 % (pass 2 of 2: 100 of 100 rows), 40 rows/s"},
        {{2, 100, 1, 0}, 0, "0 % (pass 1 of 2: 0 of 100 rows), 0 rows/s"},
        {{1, 3600, 1, 1}, 2, "0 % (1 of 3600 rows), 1 rows/s, 1:59:58 left"},
    };
    for (const Case& c : cases) EXPECT_EQ(progressText(c.progress, c.seconds), c.text);
}

}  // namespace
}  // namespace quorvane
