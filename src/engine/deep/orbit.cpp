// Arbitrary-precision iteration of the map. Each pass evaluates the map in the grouping of
// mapXOfProduct and mapYOfProduct (engine/map.h) with every operation rounded once at the
// working precision; the orbit ends when it leaves the escape circle or after kMaxCount
// passes.
//
// A rounding error made at one pass grows along the orbit as a small displacement does:
// by the product of the map's derivatives. An orbit that stays long near the set (the
// reference is chosen as the longest-lived pixel) can grow it by far more than the view's
// depth suggests, so each orbit tracks that growth in double and is computed again with
// more bits when its precision did not keep 64 bits beyond it.
#include "engine/deep/orbit.h"

#include <algorithm>
#include <cmath>

#include "engine/deep/delta_step.h"
#include "engine/map.h"

namespace quorvane::deep {
namespace {

// The working values of one iteration, allocated once per orbit.
class Iterator {
public:
    Iterator(const Real& x0, const Real& y0, long bits)
        : bits_(bits),
          x_(x0.withBits(bits_)), y_(y0.withBits(bits_)),
          xx_(bits_), yy_(bits_), xy_(bits_), t_(bits_), r2_(bits_),
          cross_(kCross, bits_), shiftX_(kShiftX, bits_), shiftY_(kShiftY, bits_) {
        squares();
    }

    // One pass of the map, mapXOfProduct and mapYOfProduct performed in place on the
    // working values (a product of two values rounds the same in either order); returns
    // whether the image has escaped.
    bool pass() {
        mpfr_mul(xy_.raw(), x_.raw(), y_.raw(), MPFR_RNDN);
        mpfr_sub(t_.raw(), x_.raw(), y_.raw(), MPFR_RNDN);
        mpfr_mul(t_.raw(), t_.raw(), xy_.raw(), MPFR_RNDN);
        mpfr_mul(t_.raw(), t_.raw(), cross_.raw(), MPFR_RNDN);  // (p (x - y)) c
        mpfr_sub(x_.raw(), xx_.raw(), yy_.raw(), MPFR_RNDN);
        mpfr_sub(x_.raw(), x_.raw(), t_.raw(), MPFR_RNDN);
        mpfr_add(x_.raw(), x_.raw(), shiftX_.raw(), MPFR_RNDN);
        mpfr_mul_2ui(y_.raw(), xy_.raw(), 1, MPFR_RNDN);
        mpfr_add(y_.raw(), y_.raw(), shiftY_.raw(), MPFR_RNDN);
        squares();
        mpfr_add(r2_.raw(), xx_.raw(), yy_.raw(), MPFR_RNDN);
        return mpfr_cmp_d(r2_.raw(), kEscapeRadius2) >= 0;
    }

    // Moves the tangent vector on by the derivative of the map at (x, y), the point the
    // pass just left; called before each pass.
    void growTangent() {
        const Jacobian<double> j = jacobian(xd_, yd_);
        const double tx = j.xx * tangentX_ + j.xy * tangentY_;
        const double ty = j.yx * tangentX_ + j.yy * tangentY_;
        if (!std::isfinite(tx) || !std::isfinite(ty)) {
            // A point so far out (beyond about 1e154) that the derivative overflows double:
            // no precision keeps up with that growth. The orbit goes on at the most bits an
            // orbit is given, and leaves the circle at this pass.
            growth_ = HUGE_VAL;
            return;
        }
        tangentX_ = tx;
        tangentY_ = ty;
        const double size = std::fabs(tx) + std::fabs(ty);
        if (size > 0x1p200 || (size < 0x1p-200 && size > 0)) {
            const int e = std::ilogb(size);
            tangentX_ = std::ldexp(tangentX_, -e);
            tangentY_ = std::ldexp(tangentY_, -e);
            tangentExponent_ += e;
        }
        const double size2 = std::fabs(tangentX_) + std::fabs(tangentY_);
        if (size2 > 0) growth_ = std::max(growth_, tangentExponent_ + std::log2(size2));
    }
    // Whether the precision keeps 64 bits beyond the largest growth met so far, or is
    // already the most an orbit is given (an orbit that never escapes can grow without
    // end; past that bound its count is the best this precision gives).
    bool precise() const {
        return growth_ + 64 <= static_cast<double>(bits_) || bits_ >= kMaxOrbitBits;
    }
    long bitsNeeded() const {
        if (!(growth_ + 96 < static_cast<double>(kMaxOrbitBits))) return kMaxOrbitBits;
        return static_cast<long>(std::ceil(growth_)) + 96;
    }
    static constexpr long kMaxOrbitBits = 4096;

    // The current point rounded to double, and the delta map's coefficients there,
    // computed in double from it: their rounding errors are of the size of those the delta
    // map makes itself, and the orbit costs no more than its passes.
    OrbitPoint point() const {
        const double x = xd_, y = yd_;
        const DeltaCoefficients<double> c = deltaCoefficients(x, y);
        return {x, y, c.twoX, c.twoY, c.ux, c.vx, c.uu, c.vv, c.uv,
                kGlitchTolerance * ((x * x) + (y * y))};
    }

    std::pair<Real, Real> pointAt() const { return {x_, y_}; }

    // What the point lost in its rounding to double: x - xd is exact at the working
    // precision, then rounded to double.
    OrbitLow low() {
        mpfr_sub_d(t_.raw(), x_.raw(), xd_, MPFR_RNDN);
        const double lowX = t_.toDouble();
        mpfr_sub_d(t_.raw(), y_.raw(), yd_, MPFR_RNDN);
        return {lowX, t_.toDouble()};
    }

private:
    // The squares of the new point, and the point rounded to double.
    void squares() {
        mpfr_sqr(xx_.raw(), x_.raw(), MPFR_RNDN);
        mpfr_sqr(yy_.raw(), y_.raw(), MPFR_RNDN);
        xd_ = x_.toDouble();
        yd_ = y_.toDouble();
    }

    long bits_;
    Real x_, y_, xx_, yy_, xy_, t_, r2_;
    const Real cross_, shiftX_, shiftY_;  // the map's constants, exactly their doubles
    double xd_ = 0, yd_ = 0;
    double tangentX_ = 1, tangentY_ = 0;
    long tangentExponent_ = 0;
    double growth_ = 0;  // log2 of the largest growth of the tangent so far (+inf: beyond double)
};

// The precision of the next try after one that fell short: what the growth met so far
// needs, and a quarter more for the growth still to come.
long nextBits(const Iterator& iterator, long bits) {
    return std::min(Iterator::kMaxOrbitBits, std::max(iterator.bitsNeeded(), bits + bits / 4));
}

// Iterates (x0, y0), rounded to `bits`, until it escapes or reaches the cap, and again with
// more bits while a try falls short of the growth it meets; a try that falls short ends
// there and what it gave is dropped. begin(iterator, bits) starts each try, after(iterator)
// follows each of its passes.
template <typename Begin, typename After>
void iterateToPrecision(const Real& x0, const Real& y0, long bits, Begin begin, After after) {
    bits = std::max(bits, Real::kMinBits);
    for (;;) {
        Iterator iterator(x0, y0, bits);
        begin(iterator, bits);
        int passes = 0;
        bool escaped = false;
        while (!escaped && passes < kMaxCount && iterator.precise()) {
            iterator.growTangent();
            escaped = iterator.pass();
            ++passes;
            after(iterator);
        }
        if (iterator.precise()) return;
        bits = nextBits(iterator, bits);
    }
}

// The precision of the wider of the two starts or the hint, whichever is more.
long startingBits(const Real& x0, const Real& y0, long bitsHint) {
    return std::max({x0.bits(), y0.bits(), std::min(bitsHint, Iterator::kMaxOrbitBits)});
}

}  // namespace

ReferenceOrbit referenceOrbit(const Real& x0, const Real& y0, long bitsHint) {
    return referenceOrbitAt(x0, y0, startingBits(x0, y0, bitsHint));
}

ReferenceOrbit referenceOrbitAt(const Real& x0, const Real& y0, long bits) {
    ReferenceOrbit orbit;
    const auto record = [&orbit](Iterator& iterator) {
        orbit.points.push_back(iterator.point());
        orbit.lows.push_back(iterator.low());
    };
    iterateToPrecision(
        x0, y0, bits,
        [&](Iterator& iterator, long triedBits) {
            orbit = ReferenceOrbit{};
            orbit.bits = triedBits;
            orbit.points.reserve(4096);
            orbit.lows.reserve(4096);
            record(iterator);
        },
        [&](Iterator& iterator) {
            ++orbit.count;
            record(iterator);
        });
    return orbit;
}

std::pair<Real, Real> orbitPointAfter(const Real& x0, const Real& y0, int passes, long bits) {
    Iterator iterator(x0, y0, bits);
    for (int pass = 0; pass < passes; ++pass) iterator.pass();
    return iterator.pointAt();
}

int16_t directCount(const Real& x0, const Real& y0, long bitsHint) {
    int16_t count = 0;
    iterateToPrecision(
        x0, y0, startingBits(x0, y0, bitsHint), [&](Iterator&, long) { count = 0; },
        [&](Iterator&) { ++count; });
    return count;
}

}  // namespace quorvane::deep
