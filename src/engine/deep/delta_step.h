#pragma once
// The delta map: how the distance d = (u, v) of a pixel's orbit from a reference orbit at
// Z = (x, y) moves in one pass. It is f(Z + d) - f(Z) expanded exactly (the map is not
// holomorphic, so the x and y parts are expanded separately). With
// f(x, y) = (x² - y² - 0.9 (x²y - xy²) - 0.7, 2xy + 0.27):
//
//   Δx = u (2x + u) - v (2y + v) - 0.9 [u (2xy - y²) + v (x² - 2xy) + y u² - x v²
//                                        + 2 (x - y) uv + uv (u - v)]
//      = u [ux + u uu] - v [vx + v vv] + uv [uv' + 0.9 (v - u)]
//   Δy = 2x v + u (2y + 2v)
//
// with the coefficients ux, vx, uu, vv, uv' of the reference point (OrbitPoint). One
// template serves the scalar loop and every vector width (a double coefficient is spread
// over the lanes), so each lane performs exactly the scalar loop's operations, in the same
// order and grouping, each rounded once.

#include "engine/deep/orbit.h"

namespace quorvane::deep {

template <typename V>
inline void deltaStep(V& u, V& v, const OrbitPoint& z) {
    const V uv = u * v;
    const V un = ((u * (z.ux + (u * z.uu))) - (v * (z.vx + (v * z.vv)))) +
                 (uv * (z.uv + (kCross * (v - u))));
    const V vn = (z.twoX * v) + (u * (z.twoY + (v + v)));
    u = un;
    v = vn;
}

// The tangent t = (tx, ty) of a pixel's orbit moved on by the derivative of the map at the
// pixel's point (x, y): an estimate of how much an error made so far has grown, rounding
// aside. With p = xy:
//   tx' = 2 (x tx - y ty) - 0.9 [(2p - y²) tx + (x² - 2p) ty],  ty' = 2 (y tx + x ty).
template <typename V>
inline void tangentStep(V& tx, V& ty, const V& x, const V& y) {
    const V p2 = (x * y) + (x * y);
    const V rotated = (x * tx) - (y * ty);
    const V nx = (rotated + rotated) - (kCross * (((p2 - (y * y)) * tx) + (((x * x) - p2) * ty)));
    const V sheared = (y * tx) + (x * ty);
    tx = nx;
    ty = sheared + sheared;
}

}  // namespace quorvane::deep
