// Frames from keyframes: separable area weights along each axis, the colours looked up
// per frame for its offset.
#include "engine/movie/frame_compositor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/colour_ramp.h"

namespace quorvane::movie {
namespace {

// One keyframe pixel under a frame pixel, along one axis, and the share of the frame
// pixel it covers.
struct Tap {
    int index;
    double weight;
};

// The taps of every frame pixel along one axis: those of pixel i are
// taps[first[i]] .. taps[first[i + 1] - 1]; covered[i] is the share of the pixel the
// keyframe covers at all.
struct AxisTaps {
    std::vector<int> first;
    std::vector<Tap> taps;
    std::vector<double> covered;
};

// Frame pixel i spans [i, i + 1) of `frameSize` pixels; about the common middle, keyframe
// position p lies at (p - keyframeSize / 2) = (i - frameSize / 2) * scale. With `wholeShare`
// the weights are shares of the covered part (they sum to 1 wherever the keyframe covers
// the pixel at all); otherwise shares of the whole pixel (they sum to `covered`).
AxisTaps axisTaps(int frameSize, int keyframeSize, double scale, bool wholeShare) {
    AxisTaps axis;
    axis.first.reserve(frameSize + 1);
    axis.covered.reserve(frameSize);
    const double frameMiddle = frameSize / 2.0, keyMiddle = keyframeSize / 2.0;
    for (int i = 0; i < frameSize; ++i) {
        axis.first.push_back(static_cast<int>(axis.taps.size()));
        const double from = keyMiddle + (i - frameMiddle) * scale;
        const double to = keyMiddle + (i + 1 - frameMiddle) * scale;
        const double lo = std::max(from, 0.0), hi = std::min(to, static_cast<double>(keyframeSize));
        if (!(hi > lo)) {
            axis.covered.push_back(0);
            continue;
        }
        const double share = wholeShare ? hi - lo : to - from;
        axis.covered.push_back((hi - lo) / (to - from));
        const int last = std::min(keyframeSize, static_cast<int>(std::ceil(hi))) - 1;
        for (int p = static_cast<int>(std::floor(lo)); p <= last; ++p) {
            const double part = std::min(hi, p + 1.0) - std::max(lo, static_cast<double>(p));
            if (part > 0) axis.taps.push_back({p, part / share});
        }
    }
    axis.first.push_back(static_cast<int>(axis.taps.size()));
    return axis;
}

using Rgb = std::array<float, 3>;

// The colour of every count from `lowest` to `highest`: the ramp's colour of the count
// less the offset, never below the ramp's first count. Counts of kRampBlackFrom and more
// above the offset are black, as the ramp makes them, without a look at it.
class Colours {
public:
    Colours(int lowest, int highest, double offset)
        : lowest_(lowest),
          last_(static_cast<int>(std::min<double>(highest, std::floor(offset) + kRampBlackFrom))) {
        static const Palette palette = SETTABLES();
        rgb_.resize(std::max(0, last_ - lowest + 1));
        for (int count = lowest; count <= last_; ++count) {
            const uint32_t packed = rampColour(palette, std::max(1.0, count - offset)).colour;
            rgb_[count - lowest] = {static_cast<float>(packed & 0xFF),
                                    static_cast<float>((packed >> 8) & 0xFF),
                                    static_cast<float>((packed >> 16) & 0xFF)};
        }
    }
    const Rgb& operator[](int16_t count) const {
        static const Rgb black{};
        return count > last_ ? black : rgb_[count - lowest_];
    }

private:
    int lowest_, last_;
    std::vector<Rgb> rgb_;
};

// The keyframe's taps along both axes for a frame `depth - keyframeDepth` octaves deeper.
struct Sampling {
    AxisTaps columns, rows;
};

Sampling samplingOf(const KeyframeCounts& keyframe, double keyframeDepth, double depth, int width,
                    int height, bool wholeShare) {
    const double shorterRatio =
        static_cast<double>(std::min(keyframe.width, keyframe.height)) / std::min(width, height);
    const double scale = shorterRatio * std::exp2(keyframeDepth - depth);
    return {axisTaps(width, keyframe.width, scale, wholeShare),
            axisTaps(height, keyframe.height, scale, wholeShare)};
}

// The weighted sum of the keyframe's colours under frame pixel (x, y).
std::array<double, 3> areaSum(const KeyframeCounts& keyframe, const Sampling& sampling,
                              const Colours& colours, int x, int y) {
    double red = 0, green = 0, blue = 0;
    const Tap* columnsFrom = sampling.columns.taps.data() + sampling.columns.first[x];
    const Tap* columnsTo = sampling.columns.taps.data() + sampling.columns.first[x + 1];
    const Tap* rowsTo = sampling.rows.taps.data() + sampling.rows.first[y + 1];
    for (const Tap* r = sampling.rows.taps.data() + sampling.rows.first[y]; r < rowsTo; ++r) {
        const int16_t* row = keyframe.counts.data() + static_cast<size_t>(r->index) * keyframe.width;
        double rowRed = 0, rowGreen = 0, rowBlue = 0;
        for (const Tap* c = columnsFrom; c < columnsTo; ++c) {
            const Rgb& colour = colours[row[c->index]];
            rowRed += c->weight * colour[0];
            rowGreen += c->weight * colour[1];
            rowBlue += c->weight * colour[2];
        }
        red += r->weight * rowRed;
        green += r->weight * rowGreen;
        blue += r->weight * rowBlue;
    }
    return {red, green, blue};
}

uint8_t channel(double value) {
    return static_cast<uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

}  // namespace

void measureCounts(KeyframeCounts& keyframe) {
    const auto [lowest, highest] = std::minmax_element(keyframe.counts.begin(), keyframe.counts.end());
    keyframe.lowest = *lowest;
    keyframe.highest = *highest;
}

bool keyframeFits(int keyframeWidth, int keyframeHeight, int frameWidth, int frameHeight) {
    const int64_t keyShorter = std::min(keyframeWidth, keyframeHeight);
    const int64_t frameShorter = std::min(frameWidth, frameHeight);
    // Sides in units of the shorter side, compared without rounding.
    return keyShorter >= kOversize * frameShorter &&
           keyframeWidth * frameShorter >= frameWidth * keyShorter &&
           keyframeHeight * frameShorter >= frameHeight * keyShorter;
}

void composeFrame(const FrameRecipe& recipe, const KeyframeCounts& outer, double outerDepth,
                  const KeyframeCounts* inner, double innerDepth, double colourOffset,
                  int width, int height, uint8_t* rgb) {
    const bool layered = inner != nullptr && recipe.innerWeight > 0;
    int lowest = outer.lowest, highest = outer.highest;
    if (layered) {
        lowest = std::min<int>(lowest, inner->lowest);
        highest = std::max<int>(highest, inner->highest);
    }
    const Colours colours(lowest, highest, colourOffset);
    const Sampling outerSampling = samplingOf(outer, outerDepth, recipe.depth, width, height, true);
    Sampling innerSampling;
    if (layered) innerSampling = samplingOf(*inner, innerDepth, recipe.depth, width, height, false);
    const double weight = recipe.innerWeight;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::array<double, 3> value = areaSum(outer, outerSampling, colours, x, y);
            const double covered = layered ? innerSampling.columns.covered[x] * innerSampling.rows.covered[y] : 0;
            if (covered > 0) {
                // The inner keyframe's share of the pixel takes the place of the outer
                // one's there, by the inner keyframe's weight.
                const std::array<double, 3> detail = areaSum(*inner, innerSampling, colours, x, y);
                for (int k = 0; k < 3; ++k)
                    value[k] = (1 - weight * covered) * value[k] + weight * detail[k];
            }
            uint8_t* pixel = rgb + 3 * (static_cast<size_t>(y) * width + x);
            for (int k = 0; k < 3; ++k) pixel[k] = channel(value[k]);
        }
    }
}

}  // namespace quorvane::movie
