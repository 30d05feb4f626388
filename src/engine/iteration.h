#pragma once
// The map of the plane and its escape count.

#include <cstdint>

#include "engine/map.h"

namespace quorvane {

// Number of applications of the map until the image of (x, y) leaves the circle of
// squared radius 20, at most 32767. The starting point itself is never tested. Each
// operation is one rounded double operation, in exactly this grouping.
inline int16_t escapeCount(double x, double y) {
    int16_t counter = 0;
    double r2;
    do {
        ++counter;
        const double xn = mapX(x, y, x * x, y * y);
        const double yn = mapY(x, y);
        x = xn;
        y = yn;
        r2 = (x * x) + (y * y);
    } while (r2 < kEscapeRadius2 && counter < kMaxCount);
    return counter;
}

}  // namespace quorvane
