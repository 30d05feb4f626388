// Zoom movies without files or encoders: the plan of keyframes and frames, the colour
// offset between keyframes, and frames composed from keyframes' counts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/colour_ramp.h"
#include "engine/movie/frame_compositor.h"
#include "engine/movie/movie_plan.h"

namespace quorvane::movie {
namespace {

MovieSettings settingsOf(int fps, double octave, double hold) {
    MovieSettings s;
    s.width = 32;
    s.height = 18;
    s.fps = fps;
    s.octaveSeconds = octave;
    s.holdSeconds = hold;
    return s;
}

TEST(MoviePlan, KeyframesAtEveryDoublingThenTheTargetAndFramesAtConstantSpeed) {
    struct Case {
        double amplification;
        int fps;
        double octave, hold;
        size_t keyframes;
        int64_t zoomFrames, frameCount;
    };
    const Case cases[] = {
        {1e6, 12, 1, 2, 21, 240, 264},      // log2 1e6 = 19.93: 0 .. 19, then the target
        {4, 10, 1, 1, 3, 20, 30},           // a power of 2 is its own last keyframe
        {1, 60, 1, 2, 1, 0, 120},           // nothing to zoom: the hold alone
        {3, 12, 0.5, 0, 3, 10, 11},         // no hold still shows the target once
        {1e22, 60, 1, 2, 75, 4385, 4505},   // the benchmark's movie: 0 .. 73, the target
    };
    for (const Case& c : cases) {
        const MovieSettings s = settingsOf(c.fps, c.octave, c.hold);
        ASSERT_FALSE(movieRefusal(s, c.amplification)) << c.amplification;
        const MoviePlan plan = planMovie(s, c.amplification);
        EXPECT_EQ(plan.keyframeDepths.size(), c.keyframes) << c.amplification;
        EXPECT_EQ(plan.zoomFrames, c.zoomFrames) << c.amplification;
        EXPECT_EQ(plan.frameCount, c.frameCount) << c.amplification;
        EXPECT_EQ(keyframeAmplification(plan, static_cast<int>(c.keyframes) - 1), c.amplification);
        // Every frame lies between its keyframes, its depth never falling, the inner
        // keyframe's weight its share of the way; the last frames hold the target.
        double depth = -1;
        for (int64_t f = 0; f < plan.frameCount; ++f) {
            const FrameRecipe r = frameRecipe(plan, f);
            EXPECT_GE(r.depth, depth) << f;
            depth = r.depth;
            EXPECT_LE(plan.keyframeDepths[r.outer], r.depth) << f;
            if (r.inner < 0) {
                EXPECT_EQ(r.outer + 1, static_cast<int>(c.keyframes)) << f;
                continue;
            }
            EXPECT_EQ(r.inner, r.outer + 1);
            EXPECT_LT(r.depth, plan.keyframeDepths[r.inner]) << f;
            EXPECT_GE(r.innerWeight, 0);
            EXPECT_LT(r.innerWeight, 1);
        }
        EXPECT_EQ(frameRecipe(plan, plan.frameCount - 1).depth, std::log2(c.amplification));
    }
    // A frame at a keyframe's instant is that keyframe's, with nothing laid over it.
    const MoviePlan plan = planMovie(settingsOf(12, 1, 2), 1e6);
    for (int k = 0; k < 20; ++k) {
        const FrameRecipe r = frameRecipe(plan, 12 * k);
        EXPECT_EQ(r.depth, k);
        EXPECT_EQ(r.outer, k);
        EXPECT_EQ(r.innerWeight, 0);
    }
}

// A deep target beyond the doubles' range: a keyframe at every doubling up to it, 2^k as a
// double up to 2^1023 and past that the deep amplification its 17 digits name; the last
// frames hold the target's depth.
TEST(MoviePlan, ADeepTargetBeyondTheDoublesRangeHasAKeyframeAtEveryDoubling) {
    const Amplification target = *Amplification::beyondDoubles("1e600");
    const MovieSettings s = settingsOf(1, 1, 0);
    ASSERT_FALSE(movieRefusal(s, target));
    const MoviePlan plan = planMovie(s, target);
    ASSERT_EQ(plan.keyframeDepths.size(), 1995u);  // 0 .. 1993, then the target at 1993.16
    EXPECT_TRUE(keyframeAmplification(plan, 1023) == std::exp2(1023));
    EXPECT_EQ(keyframeAmplification(plan, 1024).wideText(), "1.7976931348623159e+308");
    EXPECT_TRUE(keyframeAmplification(plan, 1994) == target);
    EXPECT_NEAR(frameRecipe(plan, plan.frameCount - 1).depth, 600 * std::log2(10.0), 1e-9);
}

TEST(MoviePlan, RefusesWhatCannotBeAMovie) {
    EXPECT_TRUE(movieRefusal(settingsOf(60, 1, 2), *Amplification::beyondDoubles("-1e600")));
    EXPECT_TRUE(movieRefusal(settingsOf(60, 1, 2), 0.5));
    EXPECT_TRUE(movieRefusal(settingsOf(60, 1, 2), -4));
    EXPECT_TRUE(movieRefusal(settingsOf(60, 1, 2), INFINITY));
    EXPECT_TRUE(movieRefusal(settingsOf(0, 1, 2), 4));
    EXPECT_TRUE(movieRefusal(settingsOf(60, 0, 2), 4));
    EXPECT_TRUE(movieRefusal(settingsOf(60, 1, -1), 4));
    EXPECT_TRUE(movieRefusal(settingsOf(60, NAN, 2), 4));
    EXPECT_TRUE(movieRefusal(settingsOf(1000, 86400, 0), 1e300)) << "too many frames";
}

TEST(ColourOffset, PassesThroughTheKeyframesAndNeverOvershootsBetweenThem) {
    const std::vector<double> depths{0, 1, 2, 3, 4, 5, 6, 6.5};
    const std::vector<int> lowest{1, 1, 1, 30, 31, 31, 90, 200};
    const ColourOffset offset(depths, lowest);
    for (size_t k = 0; k < depths.size(); ++k) EXPECT_EQ(offset.at(depths[k]), lowest[k] - 1) << k;
    double previous = 0, previousSlope = 0;
    for (double d = 0; d <= 6.5; d += 1.0 / 1024) {
        const double value = offset.at(d);
        EXPECT_GE(value, previous - 1e-12) << d;  // the lowest counts never fall: nor does it
        // Between two equal keyframes it stays put (0 while the lowest count is 1).
        if (d <= 2 || (d >= 4 && d <= 5)) {
            EXPECT_EQ(value, d <= 2 ? 0 : 30) << d;
        }
        const double slope = (value - previous) * 1024;
        // No jump in the slope: the colours do not lurch at a keyframe.
        if (d > 0.01) {
            EXPECT_LT(std::fabs(slope - previousSlope), 8) << d;
        }
        previous = value;
        previousSlope = slope;
    }
    EXPECT_EQ(offset.at(9), 199);
}

// A keyframe of random counts.
KeyframeCounts randomKeyframe(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> count(1, 400);
    KeyframeCounts k;
    k.width = width;
    k.height = height;
    for (int i = 0; i < width * height; ++i) k.counts.push_back(static_cast<int16_t>(count(random)));
    measureCounts(k);
    return k;
}

TEST(FrameCompositor, AFrameAtAKeyframesDepthIsItsTwoByTwoAverage) {
    const int width = 16, height = 10;
    const KeyframeCounts outer = randomKeyframe(2 * width, 2 * height, 1);
    const KeyframeCounts inner = randomKeyframe(2 * width, 2 * height, 2);
    const Palette palette = SETTABLES();
    FrameRecipe recipe;
    recipe.depth = 3;
    recipe.outer = 0;
    recipe.inner = 1;
    recipe.innerWeight = 0;
    std::vector<uint8_t> rgb(3 * width * height);
    composeFrame(recipe, outer, 3, &inner, 4, 7, width, height, rgb.data());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int16_t count = outer.counts[(2 * y + dy) * 2 * width + 2 * x + dx];
                        const int16_t shifted = static_cast<int16_t>(std::max(1, count - 7));
                        sum += (GETcolour(palette, shifted).colour >> (8 * c)) & 0xFF;
                    }
                EXPECT_EQ(rgb[3 * (y * width + x) + c], std::nearbyint(sum / 4)) << x << "," << y;
            }
}

TEST(FrameCompositor, AreaWeightsCoverEveryFramePixelWholeAtEveryDepth) {
    // Keyframes of one count each, the inner of another colour: every frame pixel is a mix of
    // the two colours only, the outer alone where the inner does not reach, and the inner's
    // share grows with its weight. Weights that do not sum to 1 (a darkened border, a seam
    // where the inner keyframe ends) show as other colours.
    const int width = 24, height = 14;
    KeyframeCounts outer{2 * width, 2 * height, std::vector<int16_t>(4 * width * height, 40), 0, 0};
    KeyframeCounts inner{2 * width, 2 * height, std::vector<int16_t>(4 * width * height, 90), 0, 0};
    measureCounts(outer);
    measureCounts(inner);
    const Palette palette = SETTABLES();
    const uint32_t a = GETcolour(palette, 40).colour, b = GETcolour(palette, 90).colour;
    std::vector<uint8_t> rgb(3 * width * height);
    for (double s : {0.0, 0.1, 0.37, 0.5, 0.81, 0.999}) {
        const FrameRecipe recipe{5 + s, 0, 1, s};
        composeFrame(recipe, outer, 5, &inner, 6, 0, width, height, rgb.data());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The share t of the inner colour, from the channel in which the two differ
                // most, explains the others to within their rounding.
                const auto channelOf = [](uint32_t colour, int c) { return static_cast<double>((colour >> (8 * c)) & 0xFF); };
                int widest = 0;
                for (int c = 1; c < 3; ++c)
                    if (std::fabs(channelOf(b, c) - channelOf(a, c)) > std::fabs(channelOf(b, widest) - channelOf(a, widest)))
                        widest = c;
                const double span = channelOf(b, widest) - channelOf(a, widest);
                const double t = (rgb[3 * (y * width + x) + widest] - channelOf(a, widest)) / span;
                EXPECT_GE(t, -0.01);
                EXPECT_LE(t, s + 0.01) << s;
                for (int c = 0; c < 3; ++c) {
                    const double ca = channelOf(a, c), cb = channelOf(b, c);
                    EXPECT_NEAR(rgb[3 * (y * width + x) + c], ca + t * (cb - ca),
                                0.51 + 0.5 * std::fabs((cb - ca) / span)) << s;
                }
                // The corner pixels lie outside the inner keyframe, which covers the middle
                // (depth 5 + s of 6: a share 2^s / 2 of each side).
                if ((x == 0 || x == width - 1) && (y == 0 || y == height - 1) && s < 0.9) {
                    EXPECT_EQ(rgb[3 * (y * width + x) + widest], channelOf(a, widest));
                }
            }
        const int middle = 3 * ((height / 2) * width + width / 2);
        EXPECT_NEAR(rgb[middle], (a & 0xFF) + s * (static_cast<double>(b & 0xFF) - (a & 0xFF)), 0.51) << s;
    }
}

TEST(FrameCompositor, AKeyframeFitsFramesItCoversAtTwiceTheirSize) {
    EXPECT_TRUE(keyframeFits(640, 360, 320, 180));
    EXPECT_TRUE(keyframeFits(1280, 720, 320, 180));   // finer: a smaller movie reuses it
    EXPECT_TRUE(keyframeFits(720, 360, 320, 180));    // wider than needed
    EXPECT_FALSE(keyframeFits(639, 360, 320, 180));   // not the whole width
    EXPECT_FALSE(keyframeFits(640, 360, 320, 240));   // another shape
    EXPECT_FALSE(keyframeFits(320, 180, 320, 180));   // would be scaled up
}

}  // namespace
}  // namespace quorvane::movie
