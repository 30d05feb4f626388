// The movie's keyframes, frames and colour offset.
#include "engine/movie/movie_plan.h"

#include <algorithm>
#include <cmath>

namespace quorvane::movie {
namespace {

// The keyframes' amplifications past the doubles' range are named with this many digits.
constexpr int kWideKeyframeDigits = 17;

// Base-2 logarithm of the amplification. A wide one is split because its value as a double may be
// infinite: 2^2000 has exponent 2001 and mantissa 1/2, so the sum is 2001 - 1 = 2000.
double depthOf(const Amplification& amplification) {
    if (!amplification.wide()) return std::log2(amplification.value());
    // The exponent, and the log of the mantissa in [1/2, 1).
    const deep::Real& value = amplification.real();
    const long exponent = value.exponent();
    return static_cast<double>(exponent) + std::log2(value.scaledDouble(-exponent));
}

// Frames per octave: the frame rate times the seconds of one doubling.
double framesPerOctave(const MovieSettings& settings) {
    return settings.fps * settings.octaveSeconds;
}

// At least one frame, so that a hold of 0 seconds still ends on the target itself.
int64_t holdFrames(const MovieSettings& settings) {
    return std::max<int64_t>(1, std::llround(settings.holdSeconds * settings.fps));
}

}  // namespace

std::optional<Refusal> movieRefusal(const MovieSettings& settings, const Amplification& amplification) {
    // A deep target may lie beyond the doubles' range, a positive one.
    const double value = amplification.value();
    // The tests are negated comparisons so that a NaN, which fails every comparison, is refused
    // too.
    if (!(value >= 1) || !(std::isfinite(value) || amplification.wide()))
        return Refusal{"the target's amplification must be a finite number of at least 1 "
                       "(the movie zooms in from the start-up view's 1)"};
    if (settings.fps < 1 || settings.fps > kMaxFps)
        return Refusal{"--fps must be a whole number from 1 to " + std::to_string(kMaxFps)};
    if (!(settings.octaveSeconds > 0) || !(settings.octaveSeconds <= kMaxSeconds))
        return Refusal{"--octave-seconds must be more than 0 and at most 86400"};
    if (!(settings.holdSeconds >= 0) || !(settings.holdSeconds <= kMaxSeconds))
        return Refusal{"--hold-seconds must be from 0 to 86400"};
    // Relies on the rate and seconds checked above. The total stays a double until it is known to
    // be within the limit, before planMovie casts to integers.
    const double frames = std::ceil(depthOf(amplification) * framesPerOctave(settings)) +
                          settings.holdSeconds * settings.fps;
    if (!(frames <= static_cast<double>(kMaxFrames)))
        return Refusal{"the movie would have more than " + std::to_string(kMaxFrames) + " frames"};
    return std::nullopt;
}

MoviePlan planMovie(const MovieSettings& settings, const Amplification& amplification) {
    MoviePlan plan;
    plan.settings = settings;
    plan.targetAmplification = amplification;
    const double target = depthOf(amplification);
    // The strict comparison keeps the depths increasing without a duplicate: a target at 3 gives
    // 0, 1, 2, 3, one at 2.5 gives 0, 1, 2, 2.5, and one at 0 gives just 0. The interpolations
    // divide by the gaps between them.
    for (int k = 0; k < target; ++k) plan.keyframeDepths.push_back(k);
    plan.keyframeDepths.push_back(target);
    plan.zoomFrames = static_cast<int64_t>(std::ceil(target * framesPerOctave(settings)));
    plan.frameCount = plan.zoomFrames + holdFrames(settings);
    return plan;
}

Amplification keyframeAmplification(const MoviePlan& plan, int keyframe) {
    // The last depth is a rounded logarithm, so the target is returned as given and not recomputed
    // from it.
    if (keyframe + 1 == static_cast<int>(plan.keyframeDepths.size())) return plan.targetAmplification;
    const double depth = plan.keyframeDepths[keyframe];
    const double amplification = std::exp2(depth);
    if (std::isfinite(amplification)) return amplification;
    // Depths before the last are whole numbers, so the cast loses nothing, and scaling 1 gives the
    // power of two.
    return Amplification::named(deep::Real(1.0, deep::Real::kMinBits).scaled(static_cast<long>(depth)),
                                kWideKeyframeDigits);
}

FrameRecipe frameRecipe(const MoviePlan& plan, int64_t frame) {
    const std::vector<double>& depths = plan.keyframeDepths;
    const int last = static_cast<int>(depths.size()) - 1;
    FrameRecipe recipe;
    recipe.depth = frame < plan.zoomFrames
                       ? std::min(static_cast<double>(frame) / framesPerOctave(plan.settings), depths[last])
                       : depths[last];
    // The deepest keyframe at or above the frame's depth.
    const auto above = std::upper_bound(depths.begin(), depths.end(), recipe.depth);
    // A frame exactly on a keyframe's depth takes that keyframe as its outer one, with inner
    // weight 0.
    recipe.outer = std::max(0, static_cast<int>(above - depths.begin()) - 1);
    if (recipe.outer < last) {
        recipe.inner = recipe.outer + 1;
        // The last gap may be shorter than one octave: depth 2.25 between 2 and 2.5 gives 0.5.
        recipe.innerWeight = (recipe.depth - depths[recipe.outer]) /
                             (depths[recipe.inner] - depths[recipe.outer]);
    }
    return recipe;
}

int firstKeyframeOf(const MoviePlan& plan, int64_t frame) { return frameRecipe(plan, frame).outer; }

int lastKeyframeOf(const MoviePlan& plan, int64_t frame) {
    const FrameRecipe recipe = frameRecipe(plan, frame);
    return recipe.inner >= 0 ? recipe.inner : recipe.outer;
}

// Fritsch and Carlson's monotone cubic: the slopes at the knots are the mean of the
// neighbouring secants, 0 at a turn, and cut back where they would overshoot.
ColourOffset::ColourOffset(std::vector<double> depths, const std::vector<int>& lowestCounts)
    : depths_(std::move(depths)) {
    // Counts the member, as the parameter has been moved from. There must be one lowest count for
    // each depth.
    const size_t n = depths_.size();
    for (int lowest : lowestCounts) offsets_.push_back(lowest - 1.0);
    slopes_.assign(n, 0);
    if (n < 2) return;
    std::vector<double> secant(n - 1);
    for (size_t k = 0; k + 1 < n; ++k)
        secant[k] = (offsets_[k + 1] - offsets_[k]) / (depths_[k + 1] - depths_[k]);
    slopes_[0] = secant[0];
    slopes_[n - 1] = secant[n - 2];
    for (size_t k = 1; k + 1 < n; ++k)
        slopes_[k] = secant[k - 1] * secant[k] <= 0 ? 0 : (secant[k - 1] + secant[k]) / 2;
    for (size_t k = 0; k + 1 < n; ++k) {
        // A flat stretch needs level slopes at both ends to stay flat, and skipping it avoids
        // dividing by zero below.
        if (secant[k] == 0) {
            slopes_[k] = slopes_[k + 1] = 0;
            continue;
        }
        const double alpha = slopes_[k] / secant[k], beta = slopes_[k + 1] / secant[k];
        const double size = alpha * alpha + beta * beta;
        // Slopes of first secant 1 and next secant 9 start as 1 and 5: size 26, tau about 0.588,
        // so they become about 0.588 and 2.94. A later interval can only shrink a shared slope,
        // which keeps the earlier one within the bound.
        if (size > 9) {
            const double tau = 3 / std::sqrt(size);
            slopes_[k] = tau * alpha * secant[k];
            slopes_[k + 1] = tau * beta * secant[k];
        }
    }
}

// Held constant outside the knots. These returns also cover a single knot, so below them k + 1 is
// a valid index.
double ColourOffset::at(double depth) const {
    if (depths_.empty()) return 0;
    if (depth <= depths_.front()) return offsets_.front();
    if (depth >= depths_.back()) return offsets_.back();
    const size_t k = std::upper_bound(depths_.begin(), depths_.end(), depth) - depths_.begin() - 1;
    const double h = depths_[k + 1] - depths_[k];
    const double t = (depth - depths_[k]) / h;
    const double t2 = t * t, t3 = t2 * t;
    // Cubic Hermite form: t = 0 gives the offset at k and t = 1 the one at k + 1. The slopes are
    // per unit of depth, hence the factor h.
    return (2 * t3 - 3 * t2 + 1) * offsets_[k] + (t3 - 2 * t2 + t) * h * slopes_[k] +
           (-2 * t3 + 3 * t2) * offsets_[k + 1] + (t3 - t2) * h * slopes_[k + 1];
}

}  // namespace quorvane::movie
