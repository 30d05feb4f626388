// The scalar perturbed loop and the choice of the kernel.
#include "engine/deep/delta_kernel.h"

#include <cmath>

#include "engine/map.h"
#include "engine/deep/delta_lanes.h"
#include "engine/deep/delta_step.h"

namespace quorvane::deep {
namespace {

bool deltaCountsScalar(const DeltaRow& row, const int* columns, int n, int16_t* counts,
                       const std::atomic<bool>* stop) {
    for (int i = 0; i < n; ++i) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        const int column = columns[i];
        counts[column] = deltaCount(row, column);
    }
    return true;
}

}  // namespace

namespace {

// Where a pixel's orbit followed against the reference ended.
struct Followed {
    int16_t count;  // as deltaCount gives it
    double x, y;    // the pixel's point at that pass
    double tx, ty;  // its tangent (delta_step.h) there
};

// The pixel followed pass by pass, the same arithmetic as every lane of the vector kernels.
Followed follow(const DeltaRow& row, int column) {
    const ReferenceOrbit& orbit = *row.orbit;
    const DeltaStart start = deltaStart(row, column);
    double u = start.u, v = start.v, tx = start.tangentX, ty = start.tangentY;
    int passes = start.passes;
    const OrbitPoint* z = orbit.points.data() + passes;
    double x = z->x + u, y = z->y + v;
    for (;;) {
        tangentStep(tx, ty, x, y);
        deltaStep(u, v, *z);
        ++passes;
        ++z;
        x = z->x + u;
        y = z->y + v;
        const double r2 = (x * x) + (y * y);
        if (!(r2 < kEscape)) return {escapedCount(passes, tx, ty), x, y, tx, ty};
        if (passes >= kMaxCount) return {kMaxCount, x, y, tx, ty};
        if (r2 < z->g || passes >= orbit.count) return {static_cast<int16_t>(-passes), x, y, tx, ty};
    }
}

// The largest growth of an error that the double iteration after the reference's end
// may meet: errors of 2^-53 of the point's size then stay far below what could move an
// escape from one pass to the next.
constexpr double kMaxGrowthAfterReference = 0x1p24;

}  // namespace

int16_t deltaCount(const DeltaRow& row, int column) { return follow(row, column).count; }

int16_t outlivedCount(const DeltaRow& row, int column) {
    const ReferenceOrbit& orbit = *row.orbit;
    const Followed end = follow(row, column);
    if (end.count != -orbit.count) return end.count;
    double x = end.x, y = end.y, tx = end.tx, ty = end.ty;
    // m: the product of the map's derivatives since the reference's end.
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
    for (int passes = orbit.count; passes < kMaxCount;) {
        const double dxdx = 2 * x * (1 - kCross * y) + kCross * y * y;
        const double dxdy = -kCross * x * x - 2 * y * (1 - kCross * x);
        const double n11 = dxdx * m11 + dxdy * m21, n12 = dxdx * m12 + dxdy * m22;
        const double n21 = 2 * y * m11 + 2 * x * m21, n22 = 2 * y * m12 + 2 * x * m22;
        m11 = n11, m12 = n12, m21 = n21, m22 = n22;
        if (!(std::fabs(m11) + std::fabs(m12) + std::fabs(m21) + std::fabs(m22) <
              kMaxGrowthAfterReference))
            return end.count;
        tangentStep(tx, ty, x, y);
        const double xn = ((x * x) * (1 - (kCross * y)) - (y * y) * (1 - (kCross * x))) + kShiftX;
        const double yn = ((2 * y) * x) + kShiftY;
        x = xn;
        y = yn;
        ++passes;
        if (!((x * x) + (y * y) < kEscape)) return escapedCount(passes, tx, ty);
    }
    return kMaxCount;
}

bool deltaCounts(SimdPath path, const DeltaRow& row, const int* columns, int n, int16_t* counts,
                 const std::atomic<bool>* stop) {
    if (!simdPathAvailable(path)) path = bestSimdPath();
    switch (path) {
        case SimdPath::Avx512: return deltaCountsAvx512(row, columns, n, counts, stop);
        case SimdPath::Avx2: return deltaCountsAvx2(row, columns, n, counts, stop);
        case SimdPath::Sse2: return deltaCountsSse2(row, columns, n, counts, stop);
        case SimdPath::Scalar: break;
    }
    return deltaCountsScalar(row, columns, n, counts, stop);
}

}  // namespace quorvane::deep
