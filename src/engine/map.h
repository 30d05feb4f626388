#pragma once
// The map of the plane, in one place:
//
//   x' = (1 - 0.9 y) x² - (1 - 0.9 x) y² - 0.7
//   y' = 2 x y + 0.27
//
// and the circle that a point escapes from (x² + y² < 20 stays inside). The image is a
// template over the number type, so that the scalar loop and every vector kernel (a GCC
// vector of doubles as the type) compute it with one text, in one grouping: each
// operation rounded once, in exactly this order. 2y is written y + y, the same exact
// doubling, because a vector type has no integer literal product.

#include <cstdint>

namespace quorvane {

// The doubles nearest 0.9, -0.7 and 0.27.
inline constexpr double kCross = 0.9;
inline constexpr double kShiftX = -0.7;
inline constexpr double kShiftY = 0.27;

// A point escapes once x² + y² is not below this.
inline constexpr double kEscapeRadius2 = 20;

// The most applications of the map a pixel gets; a point still inside then counts this.
inline constexpr int16_t kMaxCount = 32767;

// The image's x from the point and its squares (xx = x · x, yy = y · y), which the loops
// keep from one pass to the next.
template <typename T>
inline T mapX(T x, T y, T xx, T yy) {
    return ((xx * (1.0 - (kCross * y))) - (yy * (1.0 - (kCross * x)))) + kShiftX;
}

// The image's y.
template <typename T>
inline T mapY(T x, T y) {
    return ((y + y) * x) + kShiftY;
}

// The image in the grouping of the iterations carried with more digits than a double's,
// from the point, its squares and its product p = x · y:
//   x' = ((x² - y²) - (p (x - y)) kCross) + kShiftX,   y' = (p + p) + kShiftY
// The multiple-precision orbit performs these very operations in place.
template <typename T>
inline T mapXOfProduct(T x, T y, T xx, T yy, T p) {
    return ((xx - yy) - ((p * (x - y)) * kCross)) + kShiftX;
}

template <typename T>
inline T mapYOfProduct(T p) {
    return (p + p) + kShiftY;
}

// The derivative of the map at (x, y): how a small displacement (dx, dy) of the point
// moves its image, (xx dx + xy dy, yx dx + yy dy).
template <typename T>
struct Jacobian {
    T xx, xy, yx, yy;
};

template <typename T>
inline Jacobian<T> jacobian(T x, T y) {
    return {((2.0 * x) * (1.0 - (kCross * y))) + ((kCross * y) * y),
            (((-kCross) * x) * x) - ((2.0 * y) * (1.0 - (kCross * x))), 2.0 * y, 2.0 * x};
}

// The same derivative applied to a tangent t = (tx, ty) in the grouping the vector lanes
// take:
//   tx' = 2 (x tx - y ty) - kCross [(2xy - y²) tx + (x² - 2xy) ty],  ty' = 2 (y tx + x ty),
// the bracket written (x - y)(y tx + x ty) + xy (tx - ty), which shares y tx + x ty with ty':
// 16 operations where the expanded bracket takes 19, and the deep kernels take a step of
// the tangent at every pass of every pixel.
template <typename T>
inline void tangentStep(T& tx, T& ty, const T& x, const T& y) {
    const T sheared = (y * tx) + (x * ty);
    const T rotated = (x * tx) - (y * ty);
    const T cross = ((x - y) * sheared) + ((x * y) * (tx - ty));
    tx = (rotated + rotated) - (kCross * cross);
    ty = sheared + sheared;
}

}  // namespace quorvane
