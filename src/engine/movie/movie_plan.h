#pragma once
// The plan of a zoom movie: which keyframes it needs, which view every frame shows, and the
// colour offset that moves smoothly with the zoom.
//
// A movie zooms from amplification 1 to the target at one doubling every octave, its centre
// fixed at the target's centre, then holds the target. Every doubling of the amplification
// is one keyframe (1, 2, 4, ... below the target, then the target itself), rendered
// kOversize times larger than the frame, so that every frame between two keyframes is
// scaled down from them and never up. Amplifications are carried as their base-2
// logarithm, "depth": frame f lies at depth f / (fps * octave seconds).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/amplification.h"
#include "engine/refusal.h"

namespace quorvane::movie {

// Each keyframe side is this many times the frame's: a frame between keyframes k and k+1
// takes k's pixels at 1 to 2 per frame pixel and k+1's at 2 to 4.
inline constexpr int kOversize = 2;
inline constexpr int kMaxFps = 1000;
inline constexpr double kMaxSeconds = 86400;
inline constexpr int64_t kMaxFrames = 10000000;

struct MovieSettings {
    int width = 1920, height = 1080;
    int fps = 60;
    double octaveSeconds = 1, holdSeconds = 2;
};

// Why a movie of these settings to this amplification cannot be made, a clause its caller
// leads and ends, or nothing when it can.
std::optional<Refusal> movieRefusal(const MovieSettings& settings, const Amplification& amplification);

struct MoviePlan {
    // Depths of the keyframes, shallowest first: 0, 1, 2, ... below the target's depth,
    // then the target's. The keyframe's amplification is 2^depth but for the last, which
    // is the target's amplification itself.
    std::vector<double> keyframeDepths;
    Amplification targetAmplification = 1;
    int64_t zoomFrames = 0;   // frames of the zoom, before the target is reached
    int64_t frameCount = 0;   // the zoom's frames and the held target's
    MovieSettings settings;
};

// The settings must not be refused.
MoviePlan planMovie(const MovieSettings& settings, const Amplification& amplification);

// The amplification keyframe k is rendered at: 2^k as a double within the doubles' range,
// beyond it (a deep target's keyframes past 2^1023) the deep amplification of 2^k's 17 digits.
Amplification keyframeAmplification(const MoviePlan& plan, int keyframe);

// What frame f is made of: the depth it shows, the outer keyframe (at or above that
// depth), the inner one below it (-1 when the frame is the target's), and how much of the
// inner one is laid over the outer where it covers it: 0 at the outer keyframe's depth,
// rising in step with the depth to 1 at the inner one's.
struct FrameRecipe {
    double depth = 0;
    int outer = 0, inner = -1;
    double innerWeight = 0;
};
FrameRecipe frameRecipe(const MoviePlan& plan, int64_t frame);

// The first keyframe frame `frame` needs and the last (a frame needs one or two).
int firstKeyframeOf(const MoviePlan& plan, int64_t frame);
int lastKeyframeOf(const MoviePlan& plan, int64_t frame);

// The colour offset as a smooth function of the depth: it passes through each keyframe's
// lowest count less 1 at that keyframe's depth and follows them between in a monotone
// cubic (no overshoot, a continuous slope), so that colours drift with the zoom instead
// of stepping at each keyframe.
class ColourOffset {
public:
    ColourOffset(std::vector<double> depths, const std::vector<int>& lowestCounts);
    double at(double depth) const;

private:
    std::vector<double> depths_, offsets_, slopes_;
};

}  // namespace quorvane::movie
