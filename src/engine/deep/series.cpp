// The truncated series of the delta map along a reference orbit.
//
// The deltas are written in the scaled variables a = u0 / 2^eu and b = v0 / 2^ev, powers of
// two just above the view's reach, so that |a|, |b| <= 1 over the view and each coefficient
// is the largest contribution its term makes anywhere in the view. One pass substitutes the
// polynomials U(a, b), V(a, b) into the delta map (delta_step.h), expanded as
//
//   U' = ux U + uu U² - vx V - vv V² + uv UV + c UV (V - U)
//   V' = 2x V + 2y U + 2 UV
//
// with every product truncated at the series' degree.
#include "engine/deep/series.h"

#include <array>
#include <cmath>

#include "engine/deep/delta_kernel.h"
#include "engine/deep/delta_step.h"
#include "engine/deep/precise_steps.h"
#include "engine/deep/series_product.h"

namespace quorvane::deep {
namespace {

constexpr int kSide = kSeriesSide;
constexpr int kRowLength = kSeriesRowLength;
using Poly = SeriesPoly;

constexpr int at(int i, int j) { return seriesAt(i, j); }

// A · B with the terms beyond the series' degree dropped. Neither has a constant term.
Poly times(const Poly& a, const Poly& b) { return truncatedProduct(a, b); }

// Calls f(k) for the place k of each coefficient a polynomial holds (those beyond the
// degree, which stay 0, among them), but not for the padding of its rows.
template <typename F>
void forEachCoefficient(F&& f) {
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) f(at(i, j));
}

// Sums of |coefficient| over a polynomial: of the linear terms, of the last degree's and of
// all terms. Over the view each bounds the value of those terms.
struct Reach {
    double linear = 0, last = 0, all = 0;
};

Reach reachOf(const Poly& p) {
    Reach r;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; i + j <= kSeriesDegree; ++j) {
            const double size = std::fabs(p[at(i, j)]);
            if (i + j == 1) r.linear += size;
            if (i + j == kSeriesDegree) r.last += size;
            if (i + j >= 1) r.all += size;
        }
    return r;
}

// One pass of the delta map at z substituted into the polynomials (u, v).
void substitute(const Poly& u, const Poly& v, const OrbitPoint& z, Poly& un, Poly& vn) {
    Poly vMinusU{};
    forEachCoefficient([&](int k) { vMinusU[k] = v[k] - u[k]; });
    const Poly uv = times(u, v), uu = times(u, u), vv = times(v, v);
    const Poly cubic = times(uv, vMinusU);
    forEachCoefficient([&](int k) {
        un[k] = ((((z.ux * u[k]) + (z.uu * uu[k])) - ((z.vx * v[k]) + (z.vv * vv[k]))) +
                 (z.uv * uv[k])) +
                (kCross * cubic[k]);
        vn[k] = ((z.twoX * v[k]) + (z.twoY * u[k])) + (uv[k] + uv[k]);
    });
}

double evaluate(const double* p, const double* aPowers, const double* bPowers) {
    double sum = 0;
    // The highest degrees, the smallest terms, first.
    for (int degree = kSeriesDegree; degree >= 1; --degree)
        for (int i = degree; i >= 0; --i) sum += p[at(i, degree - i)] * (aPowers[i] * bPowers[degree - i]);
    return sum;
}

void powersOf(double a, double* powers) {
    powers[0] = 1;
    for (int i = 1; i < kSide; ++i) powers[i] = powers[i - 1] * a;
}

// The terms of the last degree may be at most this share of the linear ones: far below the
// rounding of the linear terms, so the terms dropped beyond cannot matter either.
constexpr double kLastDegreeShare = 0x1p-64;
// The corners of the view are also iterated pass by pass with the delta map; the series must
// give their deltas to this share of the linear terms' reach, the scale of the view's
// deltas (a corner's own delta can be far smaller where the map squeezes the view into a
// line, and its rounding then far larger against it).
constexpr double kCornerAgreement = 0x1p-40;

// A corner of the view: its delta as iterated pass by pass, and the powers of its scaled
// starting delta, to evaluate the series there.
struct Corner {
    double u, v;
    double a[kSide], b[kSide];
};

using Corners = std::array<Corner, 4>;

// The four corners of the view, the deltas scaled by 2^-uExponent and 2^-vExponent.
Corners cornersOf(double uReach, double vReach, int uExponent, int vExponent) {
    Corners corners;
    const double signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
        Corner& c = corners[i];
        c.u = signs[i][0] * uReach;
        c.v = signs[i][1] * vReach;
        powersOf(std::ldexp(c.u, -uExponent), c.a);
        powersOf(std::ldexp(c.v, -vExponent), c.b);
    }
    return corners;
}

// The corners' terms a^i b^j in the order evaluate() adds them (the highest degrees first),
// each computed as evaluate() computes it: the series is evaluated at all four corners at
// once, every sum in the same order as evaluate() alone.
constexpr int kTerms = (kSide * (kSide + 1)) / 2 - 1;

struct CornerTerms {
    int place[kTerms];
    double term[kTerms][4];
};

CornerTerms cornerTermsOf(const Corners& corners) {
    CornerTerms terms{};
    int t = 0;
    for (int degree = kSeriesDegree; degree >= 1; --degree)
        for (int i = degree; i >= 0; --i, ++t) {
            terms.place[t] = at(i, degree - i);
            for (int c = 0; c < 4; ++c) terms.term[t][c] = corners[c].a[i] * corners[c].b[degree - i];
        }
    return terms;
}

// Whether the series (un, vn) after a pass covers the view at the next point of the orbit:
// its last degree is negligible, no pixel of the view can have escaped or come near 0, and
// it gives the corners' deltas.
bool covers(const Poly& un, const Poly& vn, const OrbitPoint& next, const Corners& corners,
            const CornerTerms& terms) {
    const Reach ru = reachOf(un), rv = reachOf(vn);
    const double linear = ru.linear + rv.linear;
    const double last = ru.last + rv.last;
    const double bound = ru.all + rv.all;
    const double distance = std::sqrt((next.x * next.x) + (next.y * next.y));
    if (!(last <= kLastDegreeShare * linear) || !(bound <= 0.5 * distance) ||
        !((distance + bound) * (distance + bound) < kEscapeRadius2))
        return false;
    double su[4] = {}, sv[4] = {};
    for (int t = 0; t < kTerms; ++t) {
        const double pu = un[terms.place[t]], pv = vn[terms.place[t]];
        for (int c = 0; c < 4; ++c) {
            su[c] += pu * terms.term[t][c];
            sv[c] += pv * terms.term[t][c];
        }
    }
    for (int c = 0; c < 4; ++c)
        if (!(std::fabs(su[c] - corners[c].u) + std::fabs(sv[c] - corners[c].v) <= kCornerAgreement * linear))
            return false;
    return true;
}

// The terms of degree 1 and 2 of the series in double-double, of a, b, a², ab and b² in U
// and in V (at kA .. kBB). Those of degree 1 follow the linear part of the delta map alone
// and those of degree 2 its quadratic part on them (the products of the other terms have
// neither), along the orbit's points to about 106 bits, so that the series' starts carry
// the rounding of one evaluation in place of that of every pass, but for the smaller terms
// of degree 3 and more.
enum ExactTerm { kA, kB, kAA, kAB, kBB, kExactTerms };

struct ExactTerms {
    DoubleDouble u[kExactTerms], v[kExactTerms];
};

// Where each exact term stands among the series' coefficients.
constexpr int kExactAt[kExactTerms] = {at(1, 0), at(0, 1), at(2, 0), at(1, 1), at(0, 2)};

// The exact terms after the pass at `point`, in the grouping of substitute().
ExactTerms advanced(const ExactTerms& e, const OrbitPoint& point, const OrbitLow& low) {
    const DeltaCoefficients<DoubleDouble> z =
        deltaCoefficients(dd::quickTwoSum(point.x, low.x), dd::quickTwoSum(point.y, low.y));
    // The degree-2 parts of U², V² and UV.
    const DoubleDouble uu[3] = {e.u[kA] * e.u[kA], (e.u[kA] * e.u[kB]) + (e.u[kB] * e.u[kA]), e.u[kB] * e.u[kB]};
    const DoubleDouble vv[3] = {e.v[kA] * e.v[kA], (e.v[kA] * e.v[kB]) + (e.v[kB] * e.v[kA]), e.v[kB] * e.v[kB]};
    const DoubleDouble uv[3] = {e.u[kA] * e.v[kA], (e.u[kA] * e.v[kB]) + (e.u[kB] * e.v[kA]), e.u[kB] * e.v[kB]};
    ExactTerms next;
    for (int k = kA; k <= kB; ++k) {
        next.u[k] = (z.ux * e.u[k]) - (z.vx * e.v[k]);
        next.v[k] = (z.twoX * e.v[k]) + (z.twoY * e.u[k]);
    }
    for (int k = kAA; k <= kBB; ++k) {
        const int m = k - kAA;
        next.u[k] = (((z.ux * e.u[k]) + (z.uu * uu[m])) - ((z.vx * e.v[k]) + (z.vv * vv[m]))) + (z.uv * uv[m]);
        next.v[k] = ((z.twoX * e.v[k]) + (z.twoY * e.u[k])) + (uv[m] + uv[m]);
    }
    return next;
}

// The series (u, v), covering the passes before `first`, carried along the orbit for as
// long as it covers the view; the passes it then covers. With `exact`, its terms of degree
// 1 and 2 are carried in double-double beside it and, where `adopt`, the series takes them
// rounded.
// The orbit is a finished one (FinishedOrbit) or one still computed (OrbitFeed).
template <typename Orbit>
int carry(const Orbit& orbit, Poly& u, Poly& v, Corners& corners, int first,
          ExactTerms* exact = nullptr, bool adopt = true) {
    int covered = first;
    const CornerTerms terms = cornerTermsOf(corners);
    for (int pass = first; orbit.goesPast(pass + 1); ++pass) {
        const OrbitPoint* const points = orbit.points();
        const OrbitPoint& z = points[pass];
        Poly un{}, vn{};
        substitute(u, v, z, un, vn);
        ExactTerms next{};
        if (exact) next = advanced(*exact, z, orbit.lows()[pass]);
        if (exact && adopt) {
            for (int k = 0; k < kExactTerms; ++k) {
                un[kExactAt[k]] = dd::toDouble(next.u[k]);
                vn[kExactAt[k]] = dd::toDouble(next.v[k]);
            }
        }
        for (Corner& c : corners) deltaStep(c.u, c.v, z);
        if (!covers(un, vn, points[pass + 1], corners, terms)) break;
        u = un;
        v = vn;
        if (exact) *exact = next;
        covered = pass + 1;
    }
    return covered;
}

DoubleDouble timesPowerOfTwo(DoubleDouble a, int exponent) {
    return {std::ldexp(a.hi, exponent), std::ldexp(a.lo, exponent)};
}

// The linear stage of a view below the doubles' range (wide_start.h) in double-double, for
// the passes of the double one, and the most share of a pixel's delta that the terms it
// leaves out can have made. At a pass at z the left-out terms of a delta d (delta_step.h)
// are at most K |d| · |d| (sup norms, K = |uu| + |vv| + |uv| + 2 + 2|c| R, with R the view's
// reach, which bounds |d|), while the linear part leaves |J d| >= s |d|, s the least
// singular value of the pass's matrix J, at least |det J| over its Frobenius norm: so the
// pass adds at most K R / s of the delta it gives. The shares add up over the passes
// (each far below 1); twice their sum is taken for the rounding of this bound.
struct ExactStage {
    PreciseStage matrix;
    double neglected = 0;
};

// The least reach of a view taken here, in plane units: below it a share is far beneath
// anything a count weighs (2^-1000 a pass), and the reach itself may not be a double.
constexpr int kLeastReachExponent = -1000;

// The orbit, finished or not, has made more than `passes` passes.
template <typename Orbit>
ExactStage exactStage(const Orbit& orbit, const WideStep& step, double columns, double rows,
                      int passes) {
    ExactStage stage;
    PreciseStage& m = stage.matrix;
    double share = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const OrbitPoint& z = orbit.points()[pass];
        const LinearStage high{pass, m.m11.hi, m.m12.hi, m.m21.hi, m.m22.hi, m.exponent};
        // The reach is below 2^(its exponent + 1); the high parts leave it within 2^-50.
        const long reachExponent = stageReachExponent(high, step, columns, rows) + 2;
        const double reach =
            std::ldexp(1.0, static_cast<int>(std::max<long>(reachExponent, kLeastReachExponent)));
        const double k = std::fabs(z.uu) + std::fabs(z.vv) + std::fabs(z.uv) + 2 +
                         (2 * std::fabs(kCross) * reach);
        const double det = (z.ux * z.twoX) + (z.vx * z.twoY);
        const double frobenius =
            std::sqrt((z.ux * z.ux) + (z.vx * z.vx) + (z.twoX * z.twoX) + (z.twoY * z.twoY));
        const double least = std::fabs(det) / frobenius;
        share += least > 0 ? (k * reach) / least : INFINITY;
        const OrbitLow& low = orbit.lows()[pass];
        advanceMatrix(m, deltaCoefficients(dd::quickTwoSum(z.x, low.x), dd::quickTwoSum(z.y, low.y)));
        ++m.passes;
        rescaleStage(m);
    }
    stage.neglected = 2 * share;
    return stage;
}

}  // namespace

OrbitSeries::OrbitSeries(const ReferenceOrbit& orbit, double uReach, double vReach) {
    along(FinishedOrbit{orbit}, orbit.lows.size() >= orbit.points.size(), uReach, vReach);
}

OrbitSeries::OrbitSeries(const OrbitFeed& feed, double uReach, double vReach) {
    along(feed, true, uReach, vReach);
}

template <typename Orbit>
void OrbitSeries::along(const Orbit& orbit, bool exactLinear, double uReach, double vReach) {
    if (!(uReach > 0) || !(vReach > 0) || !std::isfinite(uReach) || !std::isfinite(vReach))
        return;
    uExponent_ = std::ilogb(uReach) + 1;
    vExponent_ = std::ilogb(vReach) + 1;
    Poly u{}, v{};
    u[at(1, 0)] = std::ldexp(1.0, uExponent_);
    v[at(0, 1)] = std::ldexp(1.0, vExponent_);
    Corners corners = cornersOf(uReach, vReach, uExponent_, vExponent_);
    exactLinear_ = exactLinear;
    ExactTerms exact{};
    exact.u[kA] = {u[at(1, 0)], 0};
    exact.v[kB] = {v[at(0, 1)], 0};
    passes_ = carry(orbit, u, v, corners, 0, exactLinear_ ? &exact : nullptr);
    for (int k = 0; k < kExactTerms; ++k) exactU_[k] = exact.u[k], exactV_[k] = exact.v[k];
    if (passes_ == 0) return;
    u_.assign(u.data(), u.data() + kSide * kRowLength);
    v_.assign(v.data(), v.data() + kSide * kRowLength);
}

OrbitSeries::OrbitSeries(const ReferenceOrbit& orbit, const WideStep& step, int columnReach,
                         int rowReach, bool linearOnly) {
    alongWide(FinishedOrbit{orbit}, orbit.lows.size() >= orbit.points.size(), step, columnReach,
              rowReach, linearOnly);
}

OrbitSeries::OrbitSeries(const OrbitFeed& feed, const WideStep& step, int columnReach, int rowReach) {
    alongWide(feed, true, step, columnReach, rowReach, false);
}

template <typename Orbit>
void OrbitSeries::alongWide(const Orbit& orbit, bool exactApart, const WideStep& step,
                            int columnReach, int rowReach, bool linearOnly) {
    const double columns = std::max(1, columnReach), rows = std::max(1, rowReach);
    const LinearStage stage = linearStage(orbit, step, columns, rows);
    uExponent_ = std::ilogb(columns) + 1;
    vExponent_ = std::ilogb(rows) + 1;
    // The delta after the stage is M · (a 2^uExponent dx, b 2^vExponent dy) · 2^exponents.
    const long scale = stage.exponent + step.exponent;
    Poly u{}, v{};
    u[at(1, 0)] = std::ldexp(stage.m11 * step.dx, static_cast<int>(scale + uExponent_));
    u[at(0, 1)] = std::ldexp(stage.m12 * step.dy, static_cast<int>(scale + vExponent_));
    v[at(1, 0)] = std::ldexp(stage.m21 * step.dx, static_cast<int>(scale + uExponent_));
    v[at(0, 1)] = std::ldexp(stage.m22 * step.dy, static_cast<int>(scale + vExponent_));
    passes_ = stage.passes;
    if (!linearOnly && stage.passes > 0) {
        Corners corners = cornersOf(columns, rows, uExponent_, vExponent_);
        for (Corner& c : corners) {
            c.u = evaluate(u.data(), c.a, c.b);
            c.v = evaluate(v.data(), c.a, c.b);
        }
        // Beside the double series, which stays as it is, its terms of degree 1 and 2 from
        // the stage in double-double, in the pixels' scaled offsets (a 2^uExponent_ times
        // 2^-step.exponent is the offset in plane units): they give the uncertain pixels
        // their starts in double-double.
        exactApart_ = exactApart;
        ExactTerms exact{};
        if (exactApart_) {
            const ExactStage precise = exactStage(orbit, step, columns, rows, stage.passes);
            const long at = precise.matrix.exponent + step.exponent;
            const int atU = static_cast<int>(at + uExponent_), atV = static_cast<int>(at + vExponent_);
            exact.u[kA] = timesPowerOfTwo(precise.matrix.m11, atU);
            exact.u[kB] = timesPowerOfTwo(precise.matrix.m12, atV);
            exact.v[kA] = timesPowerOfTwo(precise.matrix.m21, atU);
            exact.v[kB] = timesPowerOfTwo(precise.matrix.m22, atV);
            neglectedShare_ = precise.neglected;
        }
        passes_ = carry(orbit, u, v, corners, stage.passes, exactApart_ ? &exact : nullptr, false);
        for (int k = 0; k < kExactTerms; ++k) exactU_[k] = exact.u[k], exactV_[k] = exact.v[k];
    }
    if (passes_ == 0) return;
    u_.assign(u.data(), u.data() + kSide * kRowLength);
    v_.assign(v.data(), v.data() + kSide * kRowLength);
}

SeriesRow OrbitSeries::row(double v0, int originColumn, double dx, double offsetU,
                           double offsetV, const SeriesRowPrecision* precision) const {
    SeriesRow row;
    if (passes_ == 0) return row;
    row.passes_ = passes_;
    row.originColumn_ = originColumn;
    row.dx_ = dx;
    row.uExponent_ = uExponent_;
    row.offsetU_ = offsetU;
    row.offsetV_ = offsetV;
    double b[kSide];
    powersOf(std::ldexp(v0, -vExponent_), b);
    for (int i = 0; i < kSide; ++i) {
        double u = 0, v = 0, uSize = 0, vSize = 0;
        for (int j = kSeriesDegree - i; j >= 0; --j) {
            u += u_[at(i, j)] * b[j];
            v += v_[at(i, j)] * b[j];
            uSize += std::fabs(u_[at(i, j)] * b[j]);
            vSize += std::fabs(v_[at(i, j)] * b[j]);
        }
        row.u_[i] = u;
        row.v_[i] = v;
        row.uSize_[i] = uSize;
        row.vSize_[i] = vSize;
        double nonlinearU = 0, nonlinearV = 0, nonlinearSize = 0;
        for (int j = kSeriesDegree - i; j >= 0 && i + j >= 3; --j) {
            nonlinearU += u_[at(i, j)] * b[j];
            nonlinearV += v_[at(i, j)] * b[j];
            nonlinearSize += std::fabs(u_[at(i, j)] * b[j]) + std::fabs(v_[at(i, j)] * b[j]);
        }
        row.nonlinearU_[i] = nonlinearU;
        row.nonlinearV_[i] = nonlinearV;
        row.nonlinearSize_[i] = nonlinearSize;
    }
    row.exactLinear_ = exactLinear_;
    row.exactApart_ = exactApart_;
    row.neglectedShare_ = neglectedShare_;
    if ((exactLinear_ || exactApart_) && precision != nullptr) {
        // The row's exact part as a quadratic in a: (e2 a + e1) a + e0.
        const DoubleDouble b1 = timesPowerOfTwo(precision->v0, -vExponent_), b2 = b1 * b1;
        row.exactU_[0] = (exactU_[kB] * b1) + (exactU_[kBB] * b2);
        row.exactU_[1] = exactU_[kA] + (exactU_[kAB] * b1);
        row.exactU_[2] = exactU_[kAA];
        row.exactV_[0] = (exactV_[kB] * b1) + (exactV_[kBB] * b2);
        row.exactV_[1] = exactV_[kA] + (exactV_[kAB] * b1);
        row.exactV_[2] = exactV_[kAA];
        row.precise_ = true;
        row.precision_ = *precision;
    }
    return row;
}

SeriesRow::Terms SeriesRow::terms() const {
    const double scale = std::ldexp(1.0, -uExponent_);
    return {passes_, originColumn_, dx_, std::isnormal(scale) ? scale : 0.0, offsetU_, offsetV_,
            u_, v_, uSize_, vSize_};
}

double SeriesRow::scaled(int column) const {
    return std::ldexp(static_cast<double>(column - originColumn_) * dx_, -uExponent_);
}

DeltaStart SeriesRow::start(int column) const {
    const double a = scaled(column);
    double u = u_[kSeriesDegree], v = v_[kSeriesDegree];
    double size = uSize_[kSeriesDegree] + vSize_[kSeriesDegree];
    const double aSize = std::fabs(a);
    for (int i = kSeriesDegree - 1; i >= 0; --i) {
        u = (u * a) + u_[i];
        v = (v * a) + v_[i];
        size = (size * aSize) + (uSize_[i] + vSize_[i]);
    }
    // Rounded against the larger of the two parts: that is the size of its errors. The own
    // part's errors are those of its terms, which may cancel to a far smaller sum.
    const double own = std::fabs(u) + std::fabs(v);
    if (!(own >= std::fabs(offsetU_) + std::fabs(offsetV_)))
        return {offsetU_ + u, offsetV_ + v, passes_, offsetU_, offsetV_};
    const double scale = own > 0 && size > own ? size / own : 1;
    return {offsetU_ + u, offsetV_ + v, passes_, u * scale, v * scale};
}

}  // namespace quorvane::deep

namespace quorvane::deep {
namespace {

// The rounding of one start, in units of a double's rounding of its size: the row's
// coefficients (nine products and sums, the powers of b before them), the evaluation at a
// (eight products and sums), a and b themselves and the coefficients' own rounding to
// double come to under 40; this is three times that.
constexpr double kStartEvaluationUnits = 128;
// The terms of degree 3 and more are carried in double: their errors are taken as twice
// the share a pass of the kernels adds (kErrorUnitsPerPass) of their size, for every pass
// the series took.
constexpr double kNonlinearUnitsPerPass = 2 * kErrorUnitsPerPass;
// The double-double terms (kErrorUnitsPerPass for every pass, as a double-double
// count weighs its passes) and the pixel's start in double-double, in units of the
// double-double's rounding of their size.
constexpr double kPreciseUnitsPerPass = kErrorUnitsPerPass, kPreciseStartUnits = 64;
constexpr double kDoubleDoubleUnit = precise::kPreciseUnit;

}  // namespace

double SeriesRow::sizeAt(double a) const {
    double size = uSize_[kSeriesDegree] + vSize_[kSeriesDegree];
    const double aSize = std::fabs(a);
    for (int i = kSeriesDegree - 1; i >= 0; --i) size = (size * aSize) + (uSize_[i] + vSize_[i]);
    return size;
}

SeriesRow::Nonlinear SeriesRow::nonlinearAt(double a) const {
    Nonlinear n{nonlinearU_[kSeriesDegree], nonlinearV_[kSeriesDegree], nonlinearSize_[kSeriesDegree]};
    const double aSize = std::fabs(a);
    for (int i = kSeriesDegree - 1; i >= 0; --i) {
        n.u = (n.u * a) + nonlinearU_[i];
        n.v = (n.v * a) + nonlinearV_[i];
        n.size = (n.size * aSize) + nonlinearSize_[i];
    }
    return n;
}

double SeriesRow::startShare(int column) const {
    if (!exactLinear_ || passes_ == 0) return INFINITY;
    const DeltaStart s = start(column);
    const double tangent = std::fabs(s.tangentX) + std::fabs(s.tangentY);
    if (!(tangent > 0)) return INFINITY;
    const double a = scaled(column);
    const double size = sizeAt(a);
    const double passes = passes_;
    const double offset = std::fabs(offsetU_) + std::fabs(offsetV_);
    // The errors of the start in units of a double's rounding: its evaluation and the
    // addition of the offset (each rounded once), the terms carried in double, and the
    // double-double terms of degree 1 and 2.
    const double units = (kStartEvaluationUnits * size) + (2 * offset) +
                         (kNonlinearUnitsPerPass * passes * nonlinearAt(a).size) +
                         ((kPreciseUnitsPerPass * passes + kPreciseStartUnits) *
                          (kDoubleDoubleUnit / kDoubleUnit) * (size + offset));
    return units / tangent;
}

PreciseStart SeriesRow::preciseStart(int column, DoubleDouble u0) const {
    const double a = scaled(column);
    const DoubleDouble aPrecise = timesPowerOfTwo(u0, -uExponent_);
    const Nonlinear nonlinear = nonlinearAt(a);
    const DoubleDouble u = precision_.offsetU + ((((exactU_[2] * aPrecise) + exactU_[1]) * aPrecise + exactU_[0]) + nonlinear.u);
    const DoubleDouble v = precision_.offsetV + ((((exactV_[2] * aPrecise) + exactV_[1]) * aPrecise + exactV_[0]) + nonlinear.v);
    // Below the doubles' range the exact terms take the pixel's scaled offset, not its column.
    const double aSize = exactApart_ ? std::fabs(aPrecise.hi) : std::fabs(a);
    const double exactSize = ((std::fabs(exactU_[2].hi) + std::fabs(exactV_[2].hi)) * aSize +
                              (std::fabs(exactU_[1].hi) + std::fabs(exactV_[1].hi))) * aSize +
                             (std::fabs(exactU_[0].hi) + std::fabs(exactV_[0].hi));
    const double offset = std::fabs(precision_.offsetU.hi) + std::fabs(precision_.offsetV.hi);
    const double passes = passes_;
    const DeltaStart s = start(column);
    const double size = std::fabs(s.tangentX) + std::fabs(s.tangentY);
    // The errors of the start: the terms of degree 3 and more, carried in double, as
    // startShare weighs them, and what double-double leaves of the rest; below the doubles'
    // range also the share of the pixel's delta the linear stage left out, taken of the
    // double start's tangent (at least the pixel's delta from the series' orbit), as the
    // count's test takes its errors to grow no faster than its tangent.
    double error =
        ((kStartEvaluationUnits + kNonlinearUnitsPerPass * passes) * kDoubleUnit * nonlinear.size) +
        ((kPreciseUnitsPerPass * passes + kPreciseStartUnits) * kDoubleDoubleUnit * (exactSize + offset)) +
        precision_.offsetError;
    if (exactApart_) error += neglectedShare_ * size;
    // A start whose errors are not known is left to the count from the first pass.
    if (!std::isfinite(error)) return {u, v, INFINITY, INFINITY};
    // A tangent in the direction of the double start's, as large as those errors weigh
    // against the double-double rounding of the passes from the first (what the count
    // multiplies its tangent by), and never smaller than the double start's.
    const double weighed = error / ((kPreciseUnitsPerPass * (passes + 1)) * kDoubleDoubleUnit);
    if (!(size > 0)) return {u, v, weighed, weighed};
    const double scale = std::max(1.0, weighed / size);
    return {u, v, s.tangentX * scale, s.tangentY * scale};
}

}  // namespace quorvane::deep
