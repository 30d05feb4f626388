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

namespace quorvane::deep {
namespace {

constexpr int kSide = kSeriesDegree + 1;
using Poly = std::array<double, kSide * kSide>;

constexpr int at(int i, int j) { return i * kSide + j; }

// A · B with the terms beyond the series' degree dropped. Neither has a constant term.
Poly times(const Poly& a, const Poly& b) {
    Poly r{};
    for (int i1 = 0; i1 < kSide; ++i1)
        for (int j1 = 0; i1 + j1 < kSeriesDegree; ++j1) {
            const double c = a[at(i1, j1)];
            if (c == 0) continue;
            for (int i2 = 0; i1 + i2 < kSide; ++i2)
                for (int j2 = 0; i1 + j1 + i2 + j2 <= kSeriesDegree; ++j2)
                    r[at(i1 + i2, j1 + j2)] += c * b[at(i2, j2)];
        }
    return r;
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
    for (int k = 0; k < kSide * kSide; ++k) vMinusU[k] = v[k] - u[k];
    const Poly uv = times(u, v), uu = times(u, u), vv = times(v, v);
    const Poly cubic = times(uv, vMinusU);
    for (int k = 0; k < kSide * kSide; ++k) {
        un[k] = ((((z.ux * u[k]) + (z.uu * uu[k])) - ((z.vx * v[k]) + (z.vv * vv[k]))) +
                 (z.uv * uv[k])) +
                (kCross * cubic[k]);
        vn[k] = ((z.twoX * v[k]) + (z.twoY * u[k])) + (uv[k] + uv[k]);
    }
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

// Whether the series (un, vn) after a pass covers the view at the next point of the orbit:
// its last degree is negligible, no pixel of the view can have escaped or come near 0, and
// it gives the corners' deltas.
bool covers(const Poly& un, const Poly& vn, const OrbitPoint& next, const Corners& corners) {
    const Reach ru = reachOf(un), rv = reachOf(vn);
    const double linear = ru.linear + rv.linear;
    const double last = ru.last + rv.last;
    const double bound = ru.all + rv.all;
    const double distance = std::sqrt((next.x * next.x) + (next.y * next.y));
    if (!(last <= kLastDegreeShare * linear) || !(bound <= 0.5 * distance) ||
        !((distance + bound) * (distance + bound) < kEscapeRadius2))
        return false;
    for (const Corner& c : corners)
        if (!(std::fabs(evaluate(un.data(), c.a, c.b) - c.u) +
                  std::fabs(evaluate(vn.data(), c.a, c.b) - c.v) <=
              kCornerAgreement * linear))
            return false;
    return true;
}

// The series (u, v), covering the passes before `first`, carried along the orbit for as
// long as it covers the view; the passes it then covers.
int carry(const ReferenceOrbit& orbit, Poly& u, Poly& v, Corners& corners, int first) {
    const OrbitPoint* const points = orbit.points.data();
    int covered = first;
    for (int pass = first; pass + 1 < orbit.count; ++pass) {
        const OrbitPoint& z = points[pass];
        Poly un{}, vn{};
        substitute(u, v, z, un, vn);
        for (Corner& c : corners) deltaStep(c.u, c.v, z);
        if (!covers(un, vn, points[pass + 1], corners)) break;
        u = un;
        v = vn;
        covered = pass + 1;
    }
    return covered;
}

}  // namespace

OrbitSeries::OrbitSeries(const ReferenceOrbit& orbit, double uReach, double vReach) {
    if (!(uReach > 0) || !(vReach > 0) || !std::isfinite(uReach) || !std::isfinite(vReach))
        return;
    uExponent_ = std::ilogb(uReach) + 1;
    vExponent_ = std::ilogb(vReach) + 1;
    Poly u{}, v{};
    u[at(1, 0)] = std::ldexp(1.0, uExponent_);
    v[at(0, 1)] = std::ldexp(1.0, vExponent_);
    Corners corners = cornersOf(uReach, vReach, uExponent_, vExponent_);
    passes_ = carry(orbit, u, v, corners, 0);
    if (passes_ == 0) return;
    u_.assign(u.begin(), u.end());
    v_.assign(v.begin(), v.end());
}

OrbitSeries::OrbitSeries(const ReferenceOrbit& orbit, const WideStep& step, int columnReach,
                         int rowReach, bool linearOnly) {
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
        passes_ = carry(orbit, u, v, corners, stage.passes);
    }
    if (passes_ == 0) return;
    u_.assign(u.begin(), u.end());
    v_.assign(v.begin(), v.end());
}

SeriesRow OrbitSeries::row(double v0, int originColumn, double dx, double offsetU,
                           double offsetV) const {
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
    }
    return row;
}

SeriesRow::Terms SeriesRow::terms() const {
    const double scale = std::ldexp(1.0, -uExponent_);
    return {passes_, originColumn_, dx_, std::isnormal(scale) ? scale : 0.0, offsetU_, offsetV_,
            u_, v_, uSize_, vSize_};
}

DeltaStart SeriesRow::start(int column) const {
    const double a = std::ldexp(static_cast<double>(column - originColumn_) * dx_, -uExponent_);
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
