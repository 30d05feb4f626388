// The scalar perturbed loop and the choice of the kernel.
#include "engine/deep/delta_kernel.h"

#include <cmath>

#include "engine/map.h"
#include "engine/deep/delta_lanes.h"
#include "engine/deep/delta_step.h"

namespace quorvane::deep {
namespace {

bool deltaCountsScalar(const DeltaRow& row, const int* columns, int n, PixelOutcome* outcomes,
                       const std::atomic<bool>* stop) {
    for (int i = 0; i < n; ++i) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        const int column = columns[i];
        outcomes[column] = deltaCount(row, column);
    }
    return true;
}

// Where a pixel's orbit followed against the reference ended.
struct Followed {
    PixelOutcome outcome;  // as deltaCount gives it
    double x, y;           // the pixel's point at that pass
    double tx, ty;         // its tangent (engine/map.h) there
};

// The pixel followed pass by pass, the same arithmetic as every lane of the vector kernels.
Followed follow(const DeltaRow& row, int column) {
    const ReferenceOrbit& orbit = *row.orbit;
    const DeltaStart start = deltaStart(row, column);
    double u = start.u, v = start.v, tx = start.tangentX, ty = start.tangentY;
    int passes = start.passes;
    const OrbitPoint* z = orbit.points.data() + passes;
    double x = z->x + u, y = z->y + v;
    double r2 = (x * x) + (y * y);
    for (;;) {
        const double r2Before = r2;
        tangentStep(tx, ty, x, y);
        deltaStep(u, v, *z);
        ++passes;
        ++z;
        x = z->x + u;
        y = z->y + v;
        r2 = (x * x) + (y * y);
        if (!(r2 < kEscapeRadius2))
            return {escapedFrom(row, column, passes, r2, r2Before, tx, ty), x, y, tx, ty};
        if (passes >= kMaxCount) return {PixelOutcome::counted(kMaxCount), x, y, tx, ty};
        if (passes >= orbit.count) return {PixelOutcome::outlived(), x, y, tx, ty};
        if (r2 < z->g) return {PixelOutcome::glitched(), x, y, tx, ty};
    }
}

// The largest growth of an error that the double iteration after the reference's end
// may meet: errors of 2^-53 of the point's size then stay far below what could move an
// escape from one pass to the next.
constexpr double kMaxGrowthAfterReference = 0x1p24;

// The product of the map's derivatives along a path: how an error made at its start has
// grown by its end.
struct Growth {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1;

    // Moved on by the derivative at (x, y); whether it stays below kMaxGrowthAfterReference.
    bool grow(double x, double y) {
        const Jacobian<double> j = jacobian(x, y);
        const double n11 = j.xx * m11 + j.xy * m21, n12 = j.xx * m12 + j.xy * m22;
        const double n21 = j.yx * m11 + j.yy * m21, n22 = j.yx * m12 + j.yy * m22;
        m11 = n11, m12 = n12, m21 = n21, m22 = n22;
        return std::fabs(m11) + std::fabs(m12) + std::fabs(m21) + std::fabs(m22) <
               kMaxGrowthAfterReference;
    }
};

}  // namespace

PixelOutcome deltaCount(const DeltaRow& row, int column) { return follow(row, column).outcome; }

PixelOutcome outlivedCount(const DeltaRow& row, int column) {
    const Followed end = follow(row, column);
    if (!end.outcome.isOutlived()) return end.outcome;
    double x = end.x, y = end.y, tx = end.tx, ty = end.ty;
    double r2 = (x * x) + (y * y);
    Growth growth;
    for (int passes = row.orbit->count; passes < kMaxCount;) {
        if (!growth.grow(x, y)) return end.outcome;
        tangentStep(tx, ty, x, y);
        const double xn = mapX(x, y, x * x, y * y);
        y = mapY(x, y);
        x = xn;
        ++passes;
        const double r2Before = r2;
        r2 = (x * x) + (y * y);
        if (!(r2 < kEscapeRadius2)) return escapedCount(passes, r2, r2Before, tx, ty);
    }
    return PixelOutcome::counted(kMaxCount);
}

bool deltaCounts(SimdPath path, const DeltaRow& row, const int* columns, int n,
                 PixelOutcome* outcomes, const std::atomic<bool>* stop) {
    if (!simdPathAvailable(path)) path = bestSimdPath();
    switch (path) {
        case SimdPath::Avx512: return deltaCountsAvx512(row, columns, n, outcomes, stop);
        case SimdPath::Avx2: return deltaCountsAvx2(row, columns, n, outcomes, stop);
        case SimdPath::Sse2: return deltaCountsSse2(row, columns, n, outcomes, stop);
        case SimdPath::Scalar: break;
    }
    return deltaCountsScalar(row, columns, n, outcomes, stop);
}

void deltaStarts(SimdPath path, const DeltaRow& row, const int* columns, int n, DeltaStart* starts) {
    if (!simdPathAvailable(path)) path = bestSimdPath();
    switch (path) {
        case SimdPath::Avx512: return deltaStartsAvx512(row, columns, n, starts);
        case SimdPath::Avx2: return deltaStartsAvx2(row, columns, n, starts);
        case SimdPath::Sse2: return deltaStartsSse2(row, columns, n, starts);
        case SimdPath::Scalar: break;
    }
    for (int i = 0; i < n; ++i) starts[i] = deltaStart(row, columns[i]);
}

}  // namespace quorvane::deep
