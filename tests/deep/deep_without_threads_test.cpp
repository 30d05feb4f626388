// The deep render's choice of reference computes its candidate orbits side by side on
// threads of their own; where no thread can be started (as under an address space limit)
// it computes them one after another, with the same result. This executable replaces
// pthread_create (support/thread_refusal.h) so that thread creation can be made to fail.
#include <gtest/gtest.h>

#include <vector>

#include "engine/deep/deep_scan.h"
#include "support/thread_refusal.h"

namespace quorvane::deep {
namespace {

struct Chosen {
    DeepStats stats;
    std::vector<int16_t> counts;  // of a few rows
};

// A view whose reference is found among several candidates, which the choice computes in
// pairs.
Chosen chooseAndCount() {
    const DeepGrid grid = gridOfView(*Real::read("-1.1848524074749304574016898564802142602809263045302711", 256),
                                     *Real::read("0.1982892725998285087132070407077663791796673587293351", 256),
                                     2.3e-40, 2.3e-40, 200, 200);
    const DeepScan scan(grid);
    Chosen chosen{scan.stats(), std::vector<int16_t>(3 * 200)};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(scan.rowCounts(bestSimdPath(), 50 * i, chosen.counts.data() + 200 * i));
    return chosen;
}

TEST(DeepScanWithoutThreads, ChoosesTheSameReferenceAndCounts) {
    const Chosen threaded = chooseAndCount();
    ASSERT_GE(threaded.stats.referencesTried, 3) << "the view must try candidates in pairs";
    testing::refuseThreads(true);
    const Chosen alone = chooseAndCount();
    testing::refuseThreads(false);
    EXPECT_EQ(alone.stats.referencesTried, threaded.stats.referencesTried);
    EXPECT_EQ(alone.stats.referenceColumn, threaded.stats.referenceColumn);
    EXPECT_EQ(alone.stats.referenceRow, threaded.stats.referenceRow);
    EXPECT_EQ(alone.stats.referenceCount, threaded.stats.referenceCount);
    EXPECT_EQ(alone.counts, threaded.counts);
}

}  // namespace
}  // namespace quorvane::deep
