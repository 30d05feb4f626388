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
//
// The precision an orbit is started with (its budget B) is what the rounding of its start
// needs; later passes need less. The rounding made at pass k grows to any later pass n by
// the tangent's growth from k to n, 2^(g(n) - g(k)), g being the log2 of the tangent's growth
// from the start. A pass rounded at B - g(k) + kPassSlackBits bits then adds at pass n at
// most 2^(-B + g(n) - kPassSlackBits): 2^-kPassSlackBits of what the start's own rounding to
// B bits has grown to there. Over at most 2^15 passes all of them together add less than
// 2^-17 of it, so the orbit is as good as one carried at B bits throughout, for the view's
// pixels as for its own count, while its passes cost what their fewer bits cost. (The
// slack also covers a rounding error in a direction the map grows more than the tangent's.)
#include "engine/deep/orbit.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/deep/delta_step.h"
#include "engine/map.h"

namespace quorvane::deep {
namespace {

// The working values of one iteration, allocated once per orbit.
class Iterator {
public:
    Iterator(const Real& x0, const Real& y0, long bits, PassBits passBits = PassBits::Full)
        : bits_(bits), fitted_(passBits == PassBits::Fitted),
          x_(x0.withBits(bits_)), y_(y0.withBits(bits_)),
          xx_(bits_), yy_(bits_), xy_(bits_), t_(bits_), r2_(bits_),
          cross_(kCross, kConstantBits), shiftX_(kShiftX, kConstantBits), shiftY_(kShiftY, kConstantBits),
          working_(bits_) {
        squares();
    }

    // Rounds the working values to the fewest bits the next pass needs (the header's
    // argument), in whole limbs and only when that changes by two limbs or more down, or
    // any up: near 0 the tangent shrinks and the passes there need more again. Called after
    // growTangent, so that the tangent includes the pass about to be made.
    void fitPrecision() {
        if (!fitted_) return;
        const long wanted = passBits();
        if (wanted == working_ || (wanted < working_ && wanted + 2 * kLimbBits > working_)) return;
        working_ = wanted;
        mpfr_prec_round(x_.raw(), working_, MPFR_RNDN);
        mpfr_prec_round(y_.raw(), working_, MPFR_RNDN);
        mpfr_prec_round(xx_.raw(), working_, MPFR_RNDN);
        mpfr_prec_round(yy_.raw(), working_, MPFR_RNDN);
        for (Real* scratch : {&xy_, &t_, &r2_}) mpfr_set_prec(scratch->raw(), working_);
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
        return escaped();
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
    // Bits each pass keeps beyond what the start's rounding, grown to it, asks.
    static constexpr long kPassSlackBits = 32;
    static constexpr long kLimbBits = 64;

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
    // Whether x² + y², each operation rounded at the working precision, reaches the escape
    // circle. The point's doubles give the sum to within 2^-50 of it (and the working
    // precision to within 2^-127), so only a sum within 2^-40 of the circle's needs the
    // working values: elsewhere the doubles decide it the same way, two operations fewer.
    bool escaped() {
        const double r2 = (xd_ * xd_) + (yd_ * yd_);
        if (r2 < kEscapeRadius2 * (1 - 0x1p-40)) return false;
        if (r2 > kEscapeRadius2 * (1 + 0x1p-40)) return true;
        mpfr_add(r2_.raw(), xx_.raw(), yy_.raw(), MPFR_RNDN);
        return mpfr_cmp_d(r2_.raw(), kEscapeRadius2) >= 0;
    }

    // The bits of the next pass: the budget less the tangent's growth so far, with the
    // slack, in whole limbs, between the least a deep value has and the budget.
    long passBits() const {
        const double size = std::fabs(tangentX_) + std::fabs(tangentY_);
        if (!std::isfinite(growth_) || !(size > 0)) return bits_;
        const double grown = static_cast<double>(tangentExponent_) + std::log2(size);
        const double wanted = static_cast<double>(bits_ + kPassSlackBits) - std::floor(grown);
        if (!(wanted < static_cast<double>(bits_))) return bits_;
        const long limbs = (static_cast<long>(std::max(wanted, 1.0)) + kLimbBits - 1) / kLimbBits;
        return std::clamp(limbs * kLimbBits, Real::kMinBits, bits_);
    }

    // The squares of the new point, and the point rounded to double.
    void squares() {
        mpfr_sqr(xx_.raw(), x_.raw(), MPFR_RNDN);
        mpfr_sqr(yy_.raw(), y_.raw(), MPFR_RNDN);
        xd_ = x_.toDouble();
        yd_ = y_.toDouble();
    }

    long bits_;
    bool fitted_;
    Real x_, y_, xx_, yy_, xy_, t_, r2_;
    // The map's constants, exactly their doubles, held in one limb: MPFR rounds a result
    // to its own precision whatever its operands' are, so the passes give the same values,
    // and the product by the cross constant costs a row of the working value's limbs, not a
    // square of them.
    static constexpr long kConstantBits = 64;
    const Real cross_, shiftX_, shiftY_;
    double xd_ = 0, yd_ = 0;
    double tangentX_ = 1, tangentY_ = 0;
    long tangentExponent_ = 0;
    double growth_ = 0;  // log2 of the largest growth of the tangent so far (+inf: beyond double)
    long working_;  // the precision the working values have now, at most bits_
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
void iterateToPrecision(const Real& x0, const Real& y0, long bits, PassBits passBits,
                        Begin begin, After after) {
    bits = std::max(bits, Real::kMinBits);
    for (;;) {
        Iterator iterator(x0, y0, bits, passBits);
        begin(iterator, bits);
        int passes = 0;
        bool escaped = false;
        while (!escaped && passes < kMaxCount && iterator.precise()) {
            iterator.growTangent();
            iterator.fitPrecision();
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

ReferenceOrbit referenceOrbitAt(const Real& x0, const Real& y0, long bits, PassBits passBits,
                                OrbitFeed* feed) {
    ReferenceOrbit orbit;
    int tries = 0;
    const auto record = [&orbit](Iterator& iterator) {
        orbit.points.push_back(iterator.point());
        orbit.lows.push_back(iterator.low());
    };
    try {
        iterateToPrecision(
            x0, y0, bits, passBits,
            [&](Iterator& iterator, long triedBits) {
                if (feed && tries > 0) feed->drop(std::move(orbit.points), std::move(orbit.lows));
                ++tries;
                orbit = ReferenceOrbit{};
                orbit.bits = triedBits;
                // The feed reads the entries where they are written: room for the longest
                // orbit, of which only the pages written are ever touched.
                const size_t room = feed && tries == 1 ? static_cast<size_t>(kMaxCount) + 1 : 4096;
                orbit.points.reserve(room);
                orbit.lows.reserve(room);
                record(iterator);
                if (feed && tries == 1) {
                    feed->begin(orbit.points.data(), orbit.lows.data());
                    feed->recorded(1);
                }
            },
            [&](Iterator& iterator) {
                ++orbit.count;
                record(iterator);
                if (feed && tries == 1) feed->recorded(orbit.count + 1);
            });
    } catch (...) {
        if (feed) feed->drop(std::move(orbit.points), std::move(orbit.lows));
        throw;
    }
    if (feed && tries == 1) feed->finish(orbit.count);
    return orbit;
}

void OrbitFeed::begin(const OrbitPoint* points, const OrbitLow* lows) {
    points_ = points;
    lows_ = lows;
}

void OrbitFeed::finish(int count) {
    count_ = count;
    state_.store(kFinished, std::memory_order_release);
}

void OrbitFeed::drop(std::vector<OrbitPoint> points, std::vector<OrbitLow> lows) {
    if (state_.load(std::memory_order_relaxed) != kRunning) return;
    // Kept, not freed: the reader may be on an entry still.
    keptPoints_ = std::move(points);
    keptLows_ = std::move(lows);
    state_.store(kDropped, std::memory_order_release);
}

bool OrbitFeed::goesPast(int passes) const {
    for (;;) {
        // Passes + 2 entries written: the orbit made passes + 1 passes.
        if (entries_.load(std::memory_order_acquire) >= passes + 2) return true;
        const int state = state_.load(std::memory_order_acquire);
        if (state == kDropped) return false;
        if (state == kFinished) return count_ > passes;
        std::this_thread::yield();
    }
}

std::pair<Real, Real> orbitPointAfter(const Real& x0, const Real& y0, int passes, long bits) {
    Iterator iterator(x0, y0, bits);
    for (int pass = 0; pass < passes; ++pass) iterator.pass();
    return iterator.pointAt();
}

int16_t directCount(const Real& x0, const Real& y0, long bitsHint, long* bits) {
    int16_t count = 0;
    iterateToPrecision(
        x0, y0, startingBits(x0, y0, bitsHint), PassBits::Fitted,
        [&](Iterator&, long triedBits) {
            count = 0;
            if (bits) *bits = triedBits;
        },
        [&](Iterator&) { ++count; });
    return count;
}

}  // namespace quorvane::deep
