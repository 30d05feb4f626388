#pragma once
// The first passes of a reference orbit, taken for a whole view at once. While the deltas
// of a view's pixels stay small beside the reference point, the delta after n passes is a
// polynomial in the starting delta (a, b) whose terms of high degree vanish: the series
// carries that polynomial, truncated at degree kSeriesDegree, along the orbit for as long
// as its last degree stays negligible at the edges of the view, and each pixel then starts
// at the pass the series reached, from the delta the polynomial gives it, instead of
// iterating every pass from the start. On a deep view that skips most passes of the render.
// The series is best taken along the orbit of the view's centre, whose reach over the view
// is the least; the pixels then go on against the view's main reference, from their
// deltas to it.
//
// The series only covers passes in which no pixel of the view can have escaped or come
// near 0 (a glitch): a bound on the polynomial's value over the whole view keeps the
// pixels' points within half the reference point's distance from 0 and inside the escape
// circle, so every count, and every pixel the reference cannot decide, is the one the full
// iteration finds, up to rounding.

#include <vector>

#include "engine/deep/double_double.h"
#include "engine/deep/orbit.h"
#include "engine/deep/series_product.h"
#include "engine/deep/wide_start.h"

namespace quorvane::deep {

// Where a pixel starts against the reference orbit it is counted against: its delta
// (u, v), the passes already made, and its tangent (engine/map.h), as big as what the
// errors of the delta are a share of (delta_kernel.h): the delta itself, or where a series
// gives the start, the larger of its offset and the series' own part, in the direction of
// that part but as large as the sum of the sizes of its terms, which may cancel.
struct DeltaStart {
    double u, v;
    int passes;
    double tangentX, tangentY;
};

// A start in double-double, for counting a pixel again with more digits from where the
// series brings it: its delta, and a tangent as large as the start's errors make it
// (precise_count.h weighs it as it weighs the errors of a count from the first pass).
struct PreciseStart {
    DoubleDouble u, v;
    double tangentX, tangentY;
};

// What a row's series start needs beyond the doubles to be carried in double-double: the
// row's offset v0 from the series' orbit, exact from the pixels' own positions (a pixel
// step times a column is only within 2^-64 of a step of them), and the offset of the
// counting reference, with the size of its error.
struct SeriesRowPrecision {
    DoubleDouble v0, offsetU, offsetV;
    double offsetError = 0;
};

// The series along one row of pixels: where each of them starts, as its delta from the
// reference orbit the row is then counted against, which need not be the series' own.
class SeriesRow {
public:
    // No passes skipped.
    SeriesRow() = default;

    int passes() const { return passes_; }

    // The delta of the row's pixel `column` after passes() passes, and its tangent. Its rounding depends only on the series, the row and the column, on every
    // instruction set.
    DeltaStart start(int column) const;

    // What start() computes from, for the vector kernels, which compute it lane by lane with
    // the same operations; `scale` is 2^-uExponent, or 0 where that is not a normal double
    // (start() is then the only form).
    struct Terms {
        int passes, originColumn;
        double dx, scale, offsetU, offsetV;
        const double *u, *v, *uSize, *vSize;
    };
    Terms terms() const;

    // The share of the start's errors, in units of a double's rounding, of the size of the
    // tangent start() gives pixel `column`: where the series' terms of degree 1 and 2 were
    // carried in double-double, far less than the kErrorUnitsPerPass of every pass it took
    // (delta_kernel.h). Infinite where the series has no such terms.
    double startShare(int column) const;

    // Whether preciseStart() can give this row's starts in double-double.
    bool hasPreciseStarts() const { return precise_; }
    // The start of pixel `column` in double-double, u0 its offset from the series' orbit
    // (exact, as v0; below the doubles' range both times 2^-exponent of the view's steps),
    // its tangent weighing the errors of the series' terms of degree 3 and
    // more; only where hasPreciseStarts().
    PreciseStart preciseStart(int column, DoubleDouble u0) const;

private:
    friend class OrbitSeries;
    // Sums of the sizes of the terms of degree 3 and more, with their value, at a.
    struct Nonlinear {
        double u, v, size;
    };
    Nonlinear nonlinearAt(double a) const;
    // The size of the series' own part at a, as start() sums it.
    double sizeAt(double a) const;
    double scaled(int column) const;
    int passes_ = 0;
    int originColumn_ = 0;  // the column of the series' own orbit
    double dx_ = 0;         // the pixel step, rounded to double
    int uExponent_ = 0;
    // The series' orbit less the counting reference's orbit after passes() passes.
    double offsetU_ = 0, offsetV_ = 0;
    double u_[kSeriesDegree + 1] = {}, v_[kSeriesDegree + 1] = {};  // coefficients of a^i
    // The sums of the sizes of the terms that make each coefficient: what the coefficients'
    // errors are a share of.
    double uSize_[kSeriesDegree + 1] = {}, vSize_[kSeriesDegree + 1] = {};
    // The terms of degree 3 and more of each coefficient, and the sums of their sizes.
    double nonlinearU_[kSeriesDegree + 1] = {}, nonlinearV_[kSeriesDegree + 1] = {};
    double nonlinearSize_[kSeriesDegree + 1] = {};
    // Whether the terms of degree 1 and 2 were carried in double-double; then, of the row,
    // their part U = (exactU_[2] a + exactU_[1]) a + exactU_[0] (and V) in double-double.
    bool exactLinear_ = false;
    // Whether they were carried beside the double terms instead (a view below the doubles'
    // range), in the pixels' offsets times 2^-exponent of the view's steps (WideStep), and
    // then the share of a pixel's delta the linear stage's left-out terms may make.
    bool exactApart_ = false;
    double neglectedShare_ = 0;
    DoubleDouble exactU_[3] = {}, exactV_[3] = {};
    // With them, what the starts in double-double also take.
    bool precise_ = false;
    SeriesRowPrecision precision_;
};

class OrbitSeries {
public:
    // No passes skipped: every pixel starts at its own delta.
    OrbitSeries() = default;

    // The series of `orbit` for the pixels whose starting deltas (u0, v0) lie within
    // |u0| <= uReach and |v0| <= vReach.
    OrbitSeries(const ReferenceOrbit& orbit, double uReach, double vReach);
    // The same along an orbit still being computed, following it pass by pass (it ends
    // sooner where the feed is dropped, and is then to be built again from the finished
    // orbit).
    OrbitSeries(const OrbitFeed& feed, double uReach, double vReach);

    // The series of a view finer than the doubles' range (wide_start.h), over the pixels
    // within columnReach columns and rowReach rows of the orbit's own: the linear stage
    // first, then, unless `linearOnly`, the series from where that stage ends. Its
    // variables count pixels, not plane units: row() then takes v0 as the row's offset in
    // rows from the orbit's own and dx as 1, and its coefficients carry the pixel steps.
    OrbitSeries(const ReferenceOrbit& orbit, const WideStep& step, int columnReach,
                int rowReach, bool linearOnly);
    // The same, its linear stage and series both, along an orbit still being computed.
    OrbitSeries(const OrbitFeed& feed, const WideStep& step, int columnReach, int rowReach);

    // The passes the series covers; 0 when it covers none.
    int passes() const { return passes_; }

    // The series for the row of pixels starting at v0 from the series' orbit, the pixel of
    // column originColumn starting at it, and the next ones dx apart; their deltas given from
    // a reference orbit that is (offsetU, offsetV) from the series' orbit after passes()
    // passes.
    // With `precision`, the row's starts are also given in double-double where the series'
    // linear terms were carried so.
    SeriesRow row(double v0, int originColumn, double dx, double offsetU, double offsetV,
                  const SeriesRowPrecision* precision = nullptr) const;

private:
    template <typename Orbit>
    void along(const Orbit& orbit, bool exactLinear, double uReach, double vReach);
    template <typename Orbit>
    void alongWide(const Orbit& orbit, bool exactApart, const WideStep& step, int columnReach,
                   int rowReach, bool linearOnly);

    int passes_ = 0;
    // The terms of degree 1 and 2 carried in double-double (the series of a view within the
    // doubles' range): of a, b, a², ab and b² in U, and in V.
    bool exactLinear_ = false;
    // Below the doubles' range the same terms carried beside the double ones, from the
    // linear stage in double-double (SeriesRow::exactApart_).
    bool exactApart_ = false;
    double neglectedShare_ = 0;
    DoubleDouble exactU_[5] = {}, exactV_[5] = {};
    int uExponent_ = 0, vExponent_ = 0;  // a = u0 · 2^-uExponent_, b = v0 · 2^-vExponent_
    std::vector<double> u_, v_;          // coefficients of a^i b^j at seriesAt(i, j)
};

}  // namespace quorvane::deep
