#pragma once
// The frames of a zoom movie, made from its keyframes' counts: the outer keyframe scaled
// down to the frame, the inner one (twice as deep, so covering the middle half of the outer
// one) scaled down and laid over it where it covers the frame, each frame pixel the area
// average of the keyframe pixels under it, coloured by count less the colour offset.

#include <cstdint>
#include <vector>

#include "engine/movie/movie_plan.h"

namespace quorvane::movie {

// The counts of one keyframe, rows top-down, and its lowest and highest count.
struct KeyframeCounts {
    int width = 0, height = 0;
    std::vector<int16_t> counts;
    int16_t lowest = 0, highest = 0;
};

// Sets lowest and highest from the counts (at least one).
void measureCounts(KeyframeCounts& keyframe);

// Whether a keyframe of this size serves frames of this size: its shorter side at least
// kOversize times the frame's, and the frame's shape within it at every depth.
bool keyframeFits(int keyframeWidth, int keyframeHeight, int frameWidth, int frameHeight);

// One frame of `width` × `height` pixels as 8-bit RGB, rows top-down, into `rgb`
// (3 * width * height bytes). `outerDepth` and `innerDepth` are the keyframes' depths;
// `inner` is null for a frame of the target. The keyframes must fit the frame.
void composeFrame(const FrameRecipe& recipe, const KeyframeCounts& outer, double outerDepth,
                  const KeyframeCounts* inner, double innerDepth, double colourOffset,
                  int width, int height, uint8_t* rgb);

}  // namespace quorvane::movie
