#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/colour_ramp.h"
#include "engine/iteration.h"
#include "engine/state.h"
#include "engine/surface.h"

namespace quorvane {
namespace {

struct WorkedCount {
    int16_t count;
    double red, green, blue;
    uint32_t colour;
};

void PrintTo(const WorkedCount& c, std::ostream* out) { *out << "count " << c.count; }

const WorkedCount kWorkedCounts[] = {
    {1, 0, 0, 0, 0},
    {2, 50, 25, 25, 1644850},
    {6, 250, 125, 125, 8224250},
    {100, 242.5, 242.5, 230, 15135474},
    {281, 153, 50.5, 203.5, 13382297},
    {300, 141, 56.5, 197.5, 12990605},
    {1000, 162, 45.5, 208.5, 13643426},
    {3377, 0, 0, 0, 0},
    {32767, 0, 0, 0, 0},
};

// Each worked count is a test of its own, named by the count.
class ColourRampWorkedCount : public ::testing::TestWithParam<WorkedCount> {};

TEST_P(ColourRampWorkedCount, GivesItsChannelsAndColour) {
    const WorkedCount& c = GetParam();
    const Palette palette = SETTABLES();
    const RampColour colour = GETcolour(palette, c.count);
    EXPECT_EQ(colour.rgbval[0], c.red) << c.count;
    EXPECT_EQ(colour.rgbval[1], c.green) << c.count;
    EXPECT_EQ(colour.rgbval[2], c.blue) << c.count;
    EXPECT_EQ(colour.colour, c.colour) << c.count;
    EXPECT_EQ(colourTable()[c.count], c.colour) << c.count;
}

INSTANTIATE_TEST_SUITE_P(WorkedCounts, ColourRampWorkedCount, ::testing::ValuesIn(kWorkedCounts),
                         [](const ::testing::TestParamInfo<WorkedCount>& info) {
                             return "count_" + std::to_string(info.param.count);
                         });

TEST(ColourRamp, TableAgreesWithEveryCount) {
    const Palette palette = SETTABLES();
    const ColourTable& table = colourTable();
    for (int n = 1; n <= kMaxCount; ++n)
        ASSERT_EQ(table[static_cast<int16_t>(n)], GETcolour(palette, static_cast<int16_t>(n)).colour) << n;
}

TEST(Iteration, EscapeRules) {
    // The starting point is never tested: a point far outside still takes one pass.
    EXPECT_EQ(escapeCount(100, 100), 1);
    // From (2.2724387882935373, 0) the first image has r2 of exactly 20, which escapes.
    EXPECT_EQ(escapeCount(2.2724387882935373, 0), 1);
    EXPECT_EQ(escapeCount(std::nextafter(2.2724387882935373, 0.0), 0), 2);
    // A fixed point of the map never leaves: the count stops at the cap.
    EXPECT_EQ(escapeCount(-0.50349041910474002, 0.13453043240855225), kMaxCount);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The ramp of a count that need not be whole: GETcolour's colour at every whole count, and
// black from kRampBlackFrom on, which a movie's colours rely on without asking the ramp.
TEST(RampColour, AWholeCountIsGetcoloursAndTheFarCountsAreBlack) {
    const Palette palette = SETTABLES();
    for (int count = 1; count <= 32767; count += 7)
        ASSERT_EQ(rampColour(palette, count).colour, GETcolour(palette, static_cast<int16_t>(count)).colour) << count;
    for (double count = kRampBlackFrom; count <= 32767; count += 0.37)
        ASSERT_EQ(rampColour(palette, count).colour, 0u) << count;
    EXPECT_NE(rampColour(palette, kRampBlackFrom - 100).colour, 0u) << "the bound is not far beyond the last colour";
}

}  // namespace
}  // namespace quorvane
