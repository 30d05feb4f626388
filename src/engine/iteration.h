#pragma once
// The map of the plane and its escape count.

#include <cstdint>

#include "engine/colour_ramp.h"

namespace quorvane {

// Number of applications of the map until the image of (x, y) leaves the circle of
// squared radius 20, at most 32767. The starting point itself is never tested. Each
// operation is one rounded double operation, in exactly this grouping.
inline int16_t escapeCount(double x, double y) {
    int16_t counter = 0;
    double r2;
    do {
        ++counter;
        const double xn = ((x * x) * (1 - (0.9 * y)) - (y * y) * (1 - (0.9 * x))) + (-0.7);
        const double yn = ((2 * y) * x) + 0.27;
        x = xn;
        y = yn;
        r2 = (x * x) + (y * y);
    } while (r2 < 20 && counter < kMaxCount);
    return counter;
}

}  // namespace quorvane
