// Escape is absorbing for the map, as the program computes it: a point counted as out
// (x² + y², rounded, not below 20) is counted as out again after one more pass. The row
// kernels rely on it to test escape after every second pass only; a lane out after the
// second pass of a pair is then out since the first or the second, and the first pass's
// squares tell which, so the counts stay exact.
//
// The claim, for doubles x, y with xx = x·x and yy = y·y rounded, r2 = xx + yy rounded,
// and x', y', xx', yy', r2' the next pass computed by mapX and mapY (engine/map.h), one
// rounding to nearest per operation:  r2 ≥ 20 or r2 is NaN  ⇒  r2' ≥ 20 or r2' is NaN.
//
// Proof, in three steps.
//
// 1. Non-finite states. Every operation of the map is +, − or ×, and none of these turns
//    an infinity or a NaN into a finite number (inf·0 and inf − inf give NaN). If x or y is
//    NaN, y' = (y + y)·x + 0.27 is NaN. If xx or yy is infinite (x or y infinite, or a
//    square that overflowed), xx·(1 − 0.9y) or yy·(1 − 0.9x) is infinite or NaN (NaN when
//    the other factor is 0), and so is x'. Either way xx' or yy' is infinite or NaN, and
//    so is r2'. This covers r2 NaN, and r2 infinite whether from an infinite square or an
//    overflowing sum of finite squares (then max(|x|, |y|) ≥ 2^511, in step 2 anyway).
//
// 2. Far points: max(|x|, |y|) = m ≥ 16, whatever r2 is (u = 2^-53, |δ| ≤ u the relative
//    error of one rounding; an underflow errs by at most 2^-1074, far below the margins).
//    Let t = (y + y)·x rounded (y + y is exact).
//    a. |t| ≥ 5: |t + 0.27| ≥ 4.73, so |y'| ≥ 4.72 and yy' ≥ 22.2 (rounding is monotone),
//       hence r2' ≥ 22.2 or r2' is NaN (an infinite t gives an infinite y').
//    b. |t| < 5: |2xy| < 5/(1 − u), so the smaller coordinate n = min(|x|, |y|) is below
//       2.5005/m ≤ 0.157, and 0.9n below 0.142.
//       - |x| = m: a = 1 − 0.9y rounded lies in [0.85, 1.15], xx ≥ m²(1 − u), so
//         xx·a ≥ 0.84 m² (or infinite: then x' is infinite, done). yy ≤ 6.27/m² and
//         |1 − 0.9x| ≤ 1 + 0.91m, so |yy·(1 − 0.9x)| ≤ 6.3 (1/m² + 0.91/m) ≤ 0.4. Then
//         x' ≥ (0.84 m² − 0.4 − 0.7)(1 − u)² ≥ 0.8 m² ≥ 204, and xx' ≥ 4·10⁴.
//       - |y| = m: the same with the roles exchanged: |xx·(1 − 0.9y)| ≤ 0.4 and
//         yy·(1 − 0.9x) ≥ 0.84 m² (or infinite: x' = −inf), so x' ≤ −0.8 m² ≤ −204.
//       Either way r2' ≥ xx' > 20 or r2' is infinite.
//
// 3. Near points: |x|, |y| < 16, where nothing overflows. Rounding to nearest is monotone,
//    and +, − and × are monotone in each argument (× once the signs are fixed, its extremes
//    over a box of arguments lying at corners), so evaluating the map's own text on
//    intervals whose ends are computed with the same rounded operations bounds the
//    program's rounded values exactly: for every double of a box, every intermediate of
//    the program lies between the interval's ends. The test below covers [-32, 32]² with
//    boxes, splitting a box until either r2's interval lies wholly below 20 (no point of
//    the box is out) or r2''s interval lies wholly at or above 20 (every point of the box
//    is out after the next pass). Boxes share their edges, so every double of the square
//    lies in a box that was decided. That is exhaustive, not a sample (and it checks step 2
//    again from 16 to 1024).
//
// (The margin is wide: on the circle x² + y² = 20 the image's x'² + y'² is about 2.4 times
// 20.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/map.h"

namespace quorvane {
namespace {

// The doubles from lo to hi, with operations whose ends are the program's own rounded
// operations on the ends (see step 3 above).
struct Interval {
    double lo, hi;
};
Interval operator+(Interval a, Interval b) { return {a.lo + b.lo, a.hi + b.hi}; }
Interval operator+(Interval a, double b) { return {a.lo + b, a.hi + b}; }
Interval operator-(Interval a, Interval b) { return {a.lo - b.hi, a.hi - b.lo}; }
Interval operator-(double a, Interval b) { return {a - b.hi, a - b.lo}; }
Interval operator*(Interval a, Interval b) {
    const double p[] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return {*std::min_element(p, p + 4), *std::max_element(p, p + 4)};
}
Interval operator*(double a, Interval b) { return Interval{a, a} * b; }
// x · x for the doubles x of a: the rounded square grows with |x|.
Interval squared(Interval a) {
    const double lo = a.lo * a.lo, hi = a.hi * a.hi;
    if (a.lo <= 0 && a.hi >= 0) return {0, std::max(lo, hi)};
    return {std::min(lo, hi), std::max(lo, hi)};
}

struct Box {
    Interval x, y;
};

enum class Verdict { NoneOut, AllStayOut, Undecided };

// Decides a box as the comment's step 3 describes, with the map's own text.
Verdict decide(const Box& box) {
    const Interval xx = squared(box.x), yy = squared(box.y);
    if ((xx + yy).hi < kEscapeRadius2) return Verdict::NoneOut;
    const Interval xn = mapX(box.x, box.y, xx, yy);
    const Interval yn = mapY(box.x, box.y);
    if ((squared(xn) + squared(yn)).lo >= kEscapeRadius2) return Verdict::AllStayOut;
    return Verdict::Undecided;
}

TEST(EscapeAbsorbing, EveryPointOutNearTheCircleIsOutAfterTheNextPass) {
    constexpr double kHalfSide = 1024;  // beyond 16, step 2 of the proof holds as well
    constexpr double kFinest = 1e-9;  // a box this small that stays undecided fails the test
    std::vector<Box> todo{{{-kHalfSide, kHalfSide}, {-kHalfSide, kHalfSide}}};
    long decided = 0, stayOut = 0;
    while (!todo.empty()) {
        const Box box = todo.back();
        todo.pop_back();
        const Verdict verdict = decide(box);
        if (verdict != Verdict::Undecided) {
            ++decided;
            stayOut += verdict == Verdict::AllStayOut;
            continue;
        }
        const bool splitX = box.x.hi - box.x.lo >= box.y.hi - box.y.lo;
        const Interval& side = splitX ? box.x : box.y;
        ASSERT_GT(side.hi - side.lo, kFinest)
            << "undecided near x " << box.x.lo << ", y " << box.y.lo;
        const double middle = side.lo + (side.hi - side.lo) / 2;
        if (splitX) {
            todo.push_back({{box.x.lo, middle}, box.y});
            todo.push_back({{middle, box.x.hi}, box.y});
        } else {
            todo.push_back({box.x, {box.y.lo, middle}});
            todo.push_back({box.x, {middle, box.y.hi}});
        }
    }
    // Guards the search itself: the square holds both kinds of boxes.
    EXPECT_GT(stayOut, 0);
    EXPECT_LT(stayOut, decided);
}

// One pass of the map as the kernels compute it, and whether its result counts as out.
bool outAfterOnePass(double x, double y) {
    const double xn = mapX(x, y, x * x, y * y);
    const double yn = mapY(x, y);
    return !((xn * xn) + (yn * yn) < kEscapeRadius2);
}

TEST(EscapeAbsorbing, NonFiniteAndFarStatesStayOut) {
    // Steps 1 and 2 of the proof at their edges: infinities times zero, NaNs, squares
    // that overflow, 1 − 0.9y exactly 0 beside an infinite x, far points next to an axis
    // and on the diagonal where x' cancels.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double zeroFactor = 1 / kCross;  // 0.9 · this rounds to 1 or next to it
    const struct {
        double x, y;
    } states[] = {
        {inf, 0},       {-inf, 0},      {0, inf},        {0, -inf},    {inf, inf},
        {-inf, inf},    {nan, 0},       {0, nan},        {nan, nan},   {inf, zeroFactor},
        {1e300, 1e-300}, {1e200, 1e200}, {-1e155, 3},     {DBL_MAX, -DBL_MAX},
        {16, 2.5 / 16}, {-16, -2.5 / 16}, {2.5 / 16, 16}, {-2.5 / 16, -16},
        {16, 16},       {1e8, 1e8},     {-1e100, 1e-100}, {4e-320, 1e200},
    };
    for (const auto& s : states)
        EXPECT_TRUE(outAfterOnePass(s.x, s.y)) << "x " << s.x << ", y " << s.y;
}

}  // namespace
}  // namespace quorvane
