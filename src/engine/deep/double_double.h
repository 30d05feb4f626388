#pragma once
// Double-double numbers: an unevaluated sum hi + lo of two doubles, |lo| <= half an ulp of
// hi, good to about 106 bits. Every operation is a fixed sequence of rounded double
// operations (no fused multiply-add: the build forbids contraction), so a result is the
// same on every machine.

namespace quorvane::deep {

struct DoubleDouble {
    double hi = 0, lo = 0;
};

namespace dd {

// s + e == a + b exactly.
inline DoubleDouble twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// The same for |a| >= |b|.
inline DoubleDouble quickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with hi holding the upper 26 bits.
inline DoubleDouble split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// p + e == a · b exactly (barring overflow and underflow).
inline DoubleDouble twoProduct(double a, double b) {
    const double p = a * b;
    const DoubleDouble as = split(a), bs = split(b);
    const double e = (((as.hi * bs.hi) - p) + (as.hi * bs.lo) + (as.lo * bs.hi)) + (as.lo * bs.lo);
    return {p, e};
}

// The sum to about 106 bits of the larger operand (not of the sum, where they cancel):
// what the deltas need, whose errors count against the size of the point.
inline DoubleDouble add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = twoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return quickTwoSum(s.hi, s.lo);
}

inline DoubleDouble negate(DoubleDouble a) { return {-a.hi, -a.lo}; }

inline DoubleDouble subtract(DoubleDouble a, DoubleDouble b) { return add(a, negate(b)); }

inline DoubleDouble multiply(DoubleDouble a, DoubleDouble b) {
    DoubleDouble p = twoProduct(a.hi, b.hi);
    p.lo += (a.hi * b.lo) + (a.lo * b.hi);
    return quickTwoSum(p.hi, p.lo);
}

inline DoubleDouble multiply(DoubleDouble a, double b) {
    DoubleDouble p = twoProduct(a.hi, b);
    p.lo += a.lo * b;
    return quickTwoSum(p.hi, p.lo);
}

inline double toDouble(DoubleDouble a) { return a.hi + a.lo; }

}  // namespace dd

// The operations as operators, so that the templates of the map and the delta map take
// double-doubles as they take doubles.
inline DoubleDouble operator+(DoubleDouble a, DoubleDouble b) { return dd::add(a, b); }
inline DoubleDouble operator+(DoubleDouble a, double b) { return dd::add(a, {b, 0}); }
inline DoubleDouble operator-(DoubleDouble a, DoubleDouble b) { return dd::subtract(a, b); }
inline DoubleDouble operator*(DoubleDouble a, DoubleDouble b) { return dd::multiply(a, b); }
inline DoubleDouble operator*(DoubleDouble a, double b) { return dd::multiply(a, b); }
}  // namespace quorvane::deep
