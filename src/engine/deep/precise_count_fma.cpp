// The double-double count for processors with fused multiply-add. An exact product's
// rounding error a·b - p is one fused operation instead of the split of both factors; it
// is the same double either way (the error is exactly representable), so every count is
// the one the plain build gives. Everything after the target pragma is compiled for FMA;
// preciseCount calls this only after checking the processor.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <optional>

// Every header but the count's own templates is read before the target pragma, so that
// only the count is compiled for the instruction set.
#include "engine/deep/delta_kernel.h"
#include "engine/deep/delta_step.h"
#include "engine/deep/precise_count.h"
#include "engine/map.h"

#if defined(__x86_64__) || defined(__i386__)

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("fma")
#endif

namespace quorvane::deep {
namespace {

// A double-double whose products take fused multiply-adds; every other operation is that
// of double_double.h, in the same order.
struct Fused {
    double hi = 0, lo = 0;
    Fused() = default;
    Fused(double h, double l) : hi(h), lo(l) {}
    Fused(DoubleDouble a) : hi(a.hi), lo(a.lo) {}  // NOLINT: the orbit's points mix in
};

Fused fromPair(DoubleDouble a) { return {a.hi, a.lo}; }

Fused operator+(Fused a, Fused b) {
    DoubleDouble s = dd::twoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return fromPair(dd::quickTwoSum(s.hi, s.lo));
}

Fused operator-(Fused a, Fused b) { return a + Fused{-b.hi, -b.lo}; }

DoubleDouble twoProduct(double a, double b) {
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}

Fused operator*(Fused a, Fused b) {
    DoubleDouble p = twoProduct(a.hi, b.hi);
    p.lo += (a.hi * b.lo) + (a.lo * b.hi);
    return fromPair(dd::quickTwoSum(p.hi, p.lo));
}

Fused operator*(Fused a, double b) {
    DoubleDouble p = twoProduct(a.hi, b);
    p.lo += a.lo * b;
    return fromPair(dd::quickTwoSum(p.hi, p.lo));
}

Fused operator+(Fused a, double b) { return a + Fused{b, 0}; }

// Four double-doubles side by side, a pixel a lane: each operation is Fused's, lane by lane,
// so that every lane's doubles are those of the scalar count.
typedef double Double4 __attribute__((vector_size(32)));

Double4 spread(double a) { return Double4{a, a, a, a}; }

struct Lanes {
    Double4 hi{}, lo{};
    Lanes() = default;
    Lanes(Double4 h, Double4 l) : hi(h), lo(l) {}
    Lanes(DoubleDouble a) : hi(spread(a.hi)), lo(spread(a.lo)) {}  // NOLINT: as Fused
};

Lanes twoSum(Double4 a, Double4 b) {
    const Double4 s = a + b;
    const Double4 bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

Lanes quickTwoSum(Double4 a, Double4 b) {
    const Double4 s = a + b;
    return {s, b - (s - a)};
}

Lanes operator+(Lanes a, Lanes b) {
    Lanes s = twoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return quickTwoSum(s.hi, s.lo);
}

Lanes operator-(Lanes a, Lanes b) { return a + Lanes{-b.hi, -b.lo}; }

Lanes twoProduct(Double4 a, Double4 b) {
    const Double4 p = a * b;
    return {p, reinterpret_cast<Double4>(_mm256_fmadd_pd(reinterpret_cast<__m256d>(a),
                                                         reinterpret_cast<__m256d>(b),
                                                         reinterpret_cast<__m256d>(-p)))};
}

Lanes operator*(Lanes a, Lanes b) {
    Lanes p = twoProduct(a.hi, b.hi);
    p.lo += (a.hi * b.lo) + (a.lo * b.hi);
    return quickTwoSum(p.hi, p.lo);
}

Lanes operator*(Lanes a, double b) {
    Lanes p = twoProduct(a.hi, spread(b));
    p.lo += a.lo * b;
    return quickTwoSum(p.hi, p.lo);
}

}  // namespace
}  // namespace quorvane::deep

#include "engine/deep/precise_steps.h"

namespace quorvane::deep {

namespace {

// The pixels of lanes of a Lanes side by side: each lane's state, and where its count ends
// it is settled in the order of precise::countOf's tests.
struct PixelLanes {
    Lanes u, v;
    Double4 tx{}, ty{}, x{}, y{}, r2{}, r2Before{};
    Double4 closest = spread(1);
    unsigned live = 0;
    int passes = 0;

    PixelLanes(const PrecisePoint& z, const DoubleDouble* us, const DoubleDouble* vs, int n,
               int start, const Tangent* tangents)
        : passes(start) {
        for (int l = 0; l < 4; ++l) {
            const int i = std::min(l, n - 1);  // lanes past the last repeat it, not counted
            u.hi[l] = us[i].hi, u.lo[l] = us[i].lo, v.hi[l] = vs[i].hi, v.lo[l] = vs[i].lo;
        }
        tx = u.hi + u.lo, ty = v.hi + v.lo;
        x = z.x.hi + tx, y = z.y.hi + ty;
        r2 = (x * x) + (y * y);
        if (tangents)
            for (int l = 0; l < 4; ++l) {
                const int i = std::min(l, n - 1);
                tx[l] = tangents[i].x, ty[l] = tangents[i].y;
            }
        live = (1u << n) - 1;
    }

    // One pass of every lane to the point after z.
    void pass(const PrecisePoint& z, const PrecisePoint& next) {
        tangentStep(tx, ty, x, y);
        deltaStep(u, v, z);
        ++passes;
        const Lanes px = next.x + u, py = next.y + v;
        x = px.hi + px.lo, y = py.hi + py.lo;
        r2Before = r2;
        r2 = (x * x) + (y * y);
    }

    // Lane l after the pass that reached z: its outcome, or nothing while it goes on.
    std::optional<PixelOutcome> settled(int l, const PreciseOrbit& orbit, const PrecisePoint& z,
                                        double* grown) {
        if (!(r2[l] < kEscapeRadius2))
            return precise::escapedGrown(passes, r2[l], r2Before[l], tx[l], ty[l],
                                         std::sqrt(closest[l]), grown);
        if (passes >= kMaxCount) return PixelOutcome::counted(kMaxCount);
        if (r2[l] < z.g) {
            closest[l] = std::max(closest[l], (z.g / kGlitchTolerance) / r2[l]);
            if (!(closest[l] <= precise::kMostCloser)) return PixelOutcome::glitched();
        }
        if (passes < orbit.count) return std::nullopt;
        return precise::continuedCount<Fused>(z.x + Fused(u.hi[l], u.lo[l]), z.y + Fused(v.hi[l], v.lo[l]),
                                              passes, tx[l], ty[l], std::sqrt(closest[l]), r2[l], grown);
    }
};

// Up to four pixels, each counted as precise::countOf counts it.
void countSideBySide(const PreciseOrbit& orbit, const DoubleDouble* us, const DoubleDouble* vs,
                     int n, PixelOutcome* outcomes, int start, const Tangent* tangents,
                     double* grown) {
    const PrecisePoint* z = orbit.points.data() + start;
    PixelLanes lanes(*z, us, vs, n, start, tangents);
    while (lanes.live != 0) {
        lanes.pass(z[0], z[1]);
        ++z;
        for (int l = 0; l < n; ++l) {
            if ((lanes.live & (1u << l)) == 0) continue;
            if (const std::optional<PixelOutcome> outcome =
                    lanes.settled(l, orbit, *z, grown ? grown + l : nullptr)) {
                outcomes[l] = *outcome;
                lanes.live &= ~(1u << l);
            }
        }
    }
}

}  // namespace

__attribute__((flatten)) void preciseCountsFused(const PreciseOrbit& orbit, const DoubleDouble* us,
                                                 const DoubleDouble* vs, int n,
                                                 PixelOutcome* outcomes, int start,
                                                 const Tangent* tangents, double* grown) {
    for (int i = 0; i < n; i += 4) {
        const int m = std::min(4, n - i);
        const Tangent* own = tangents ? tangents + i : nullptr;
        double* ownGrown = grown ? grown + i : nullptr;
        if (m == 1)
            outcomes[i] = precise::countOf(orbit, Fused(us[i]), Fused(vs[i]), start, own, ownGrown);
        else
            countSideBySide(orbit, us + i, vs + i, m, outcomes + i, start, own, ownGrown);
    }
}

// Flattened: the templates of the delta map, read before the pragma, take the fused
// operators inline only once they are inlined here.
__attribute__((flatten)) PixelOutcome preciseCountFused(const PreciseOrbit& orbit, DoubleDouble u,
                                                        DoubleDouble v) {
    return precise::countOf(orbit, Fused(u), Fused(v));
}

}  // namespace quorvane::deep

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
