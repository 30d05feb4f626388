// The double-double count for processors with fused multiply-add. An exact product's
// rounding error a·b - p is one fused operation instead of the split of both factors; it
// is the same double either way (the error is exactly representable), so every count is
// the one the plain build gives. Everything after the target pragma is compiled for FMA;
// preciseCount calls this only after checking the processor.
#include <algorithm>
#include <cmath>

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

}  // namespace
}  // namespace quorvane::deep

#include "engine/deep/precise_steps.h"

namespace quorvane::deep {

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
