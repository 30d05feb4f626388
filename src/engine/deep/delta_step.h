#pragma once
// The delta map: how the distance d = (u, v) of a pixel's orbit from a reference orbit at
// Z = (x, y) moves in one pass. It is f(Z + d) - f(Z) for the map of engine/map.h expanded
// exactly (the map is not holomorphic, so the x and y parts are expanded separately), with
// c the map's cross term:
//
//   Δx = u (2x + u) - v (2y + v) - c [u (2xy - y²) + v (x² - 2xy) + y u² - x v²
//                                      + 2 (x - y) uv + uv (u - v)]
//      = u [ux + u uu] - v [vx + v vv] + uv [uv' + c (v - u)]
//   Δy = 2x v + u (2y + 2v)
//
// with the coefficients ux, vx, uu, vv, uv' of the reference point (deltaCoefficients).
// One template serves the scalar loop, every vector width (a double coefficient is spread
// over the lanes) and the double-double count, so each performs exactly the same
// operations, in the same order and grouping, each rounded once.

#include "engine/deep/orbit.h"
#include "engine/map.h"

namespace quorvane::deep {

// The coefficients of the delta map at the reference point (x, y).
template <typename T>
struct DeltaCoefficients {
    T twoX, twoY;  // 2x, 2y
    T ux;          // 2x - c (2xy - y²): of u in Δx
    T vx;          // 2y + c (x² - 2xy): of -v in Δx
    T uu;          // 1 - c y: of u² in Δx
    T vv;          // 1 - c x: of -v² in Δx
    T uv;          // -2c (x - y): of uv in Δx, beside c uv (v - u)
};

template <typename T>
inline DeltaCoefficients<T> deltaCoefficients(T x, T y) {
    const T twoX = x + x, twoY = y + y;  // doubling is exact
    return {twoX,
            twoY,
            twoX - (((twoX - y) * y) * kCross),
            twoY + (((x - twoY) * x) * kCross),
            T{1.0} - (y * kCross),
            T{1.0} - (x * kCross),
            (x - y) * (-2 * kCross)};
}

// One pass of the delta map at a point z holding the coefficients.
template <typename V, typename Point>
inline void deltaStep(V& u, V& v, const Point& z) {
    const V uv = u * v;
    const V un = ((u * (z.ux + (u * z.uu))) - (v * (z.vx + (v * z.vv)))) +
                 (uv * (z.uv + ((v - u) * kCross)));
    const V vn = (z.twoX * v) + (u * (z.twoY + (v + v)));
    u = un;
    v = vn;
}

}  // namespace quorvane::deep
