#pragma once
// The delta map: how the distance d = (u, v) of a pixel's orbit from a reference orbit at
// Z = (x, y) moves in one pass. It is f(Z + d) - f(Z) expanded exactly (the map is not
// holomorphic, so the x and y parts are expanded separately):
//
//   Δx = [u(2x + u) - v(2y + v)] - 0.9 [u(p + y u) + v(q - x v) + u v (r + u - v)]
//   Δy = 2x v + u (2y + 2v)
//
// with p = 2xy - y², q = x² - 2xy, r = 2(x - y) taken from the reference orbit. One
// template serves the scalar loop and every vector width, so each lane performs exactly
// the scalar loop's operations, in the same order and grouping, each rounded once.

#include "engine/deep/orbit.h"

namespace quorvane::deep {

template <typename V>
inline void deltaStep(V& u, V& v, const V& x, const V& y, const V& a, const V& b, const V& p,
                      const V& q, const V& r) {
    const V uv = u * v;
    const V square = (u * (a + u)) - (v * (b + v));
    const V cross = ((u * (p + (y * u))) + (v * (q - (x * v)))) + (uv * ((r + u) - v));
    const V un = square - (kCross * cross);
    const V vn = (a * v) + (u * (b + (v + v)));
    u = un;
    v = vn;
}

}  // namespace quorvane::deep
