// Bilinear approximation against the series: how many passes each would let a pixel skip
// on the deep bench's views. For this map the delta map's linear part at a reference point
// is the 2 × 2 real matrix A = [[ux, -vx], [2y, 2x]] (delta_step.h); a table along the
// reference holds at each level the product of 2^k consecutive matrices, valid for deltas
// below a radius: at one pass, where the neglected second-order terms stay below `tolerance`
// times the smallest image of the linear part (its smallest singular value), and for a
// merged pair the smaller of the first's radius and the second's divided by the first's
// largest singular value. A pixel at pass n takes the longest step the table offers there.
//
// For 400 pixels spread over the view this prints the passes the table skips from the start and from
// where the series leaves the pixel, against the passes the series skips: a tolerance of
// 2^-53 keeps the skipped passes' errors at the rounding the kernels already carry; a
// looser one adds errors the uncertainty test would have to carry too.
// Run: quorvane_bla_reach [SIZE]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/deep/deep_view.h"
#include "engine/deep/orbit.h"
#include "engine/deep/series.h"
#include "engine/map.h"

namespace {

using namespace quorvane;
using namespace quorvane::deep;

const char* const kCentreX = "-0.674142096889396861399387601038445061109868977304660590079605";
const char* const kCentreY = "0.176126776477694977771993022712007711168747243120567710766267";

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1;  // [[a, b], [c, d]]
};

Matrix times(const Matrix& m, const Matrix& n) {  // m · n
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d};
}

// The largest and smallest singular values of a 2 × 2 matrix.
std::pair<double, double> singularValues(const Matrix& m) {
    const double s = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
    const double det = std::fabs(m.a * m.d - m.b * m.c);
    const double root = std::sqrt(std::max(0.0, s * s - 4 * det * det));
    const double big = std::sqrt((s + root) / 2);
    return {big, big > 0 ? det / big : 0};
}

struct Step {
    Matrix m;
    double radius;  // valid for deltas of at most this size (largest of |u|, |v|)
};

// The table: levels[k][i] covers passes i · 2^k .. (i + 1) · 2^k.
std::vector<std::vector<Step>> tableOf(const ReferenceOrbit& orbit, double tolerance) {
    std::vector<std::vector<Step>> levels(1);
    for (int n = 0; n < orbit.count; ++n) {
        const OrbitPoint& z = orbit.points[n];
        const Matrix a{z.ux, -z.vx, z.twoY, z.twoX};
        // The second-order terms over |u|, |v| <= r <= 1: at most k r² with
        const double k = std::fabs(z.uu) + std::fabs(z.vv) + std::fabs(z.uv) + 2 * kCross + 2;
        levels[0].push_back({a, tolerance * singularValues(a).second / k});
    }
    while (levels.back().size() > 1) {
        const std::vector<Step>& below = levels.back();
        std::vector<Step> level;
        for (size_t i = 0; i + 1 < below.size(); i += 2) {
            const Step& first = below[i];
            const Step& second = below[i + 1];
            const double grow = singularValues(first.m).first;
            level.push_back({times(second.m, first.m),
                             std::min(first.radius, grow > 0 ? second.radius / grow : 0)});
        }
        levels.push_back(std::move(level));
    }
    return levels;
}

// Passes the table skips for a pixel starting at pass `from` with delta (u, v), taking the
// longest valid step at each pass and iterating the delta map one pass where none is; up
// to the end of the orbit or an escape.
int skipped(const std::vector<std::vector<Step>>& levels, const ReferenceOrbit& orbit, int from,
            double u, double v) {
    int n = from, skips = 0;
    while (n < orbit.count) {
        const double size = std::max(std::fabs(u), std::fabs(v));
        int best = -1;
        for (int k = static_cast<int>(levels.size()) - 1; k >= 0; --k) {
            if (n % (1 << k) != 0 || n / (1 << k) >= static_cast<int>(levels[k].size())) continue;
            if (size < levels[k][n >> k].radius) {
                best = k;
                break;
            }
        }
        if (best >= 0) {
            const Matrix& m = levels[best][n >> best].m;
            const double un = m.a * u + m.b * v, vn = m.c * u + m.d * v;
            u = un, v = vn;
            n += 1 << best;
            skips += 1 << best;
            continue;
        }
        const OrbitPoint& z = orbit.points[n];
        const double uv = u * v;
        const double un = ((u * (z.ux + (u * z.uu))) - (v * (z.vx + (v * z.vv)))) +
                          (uv * (z.uv + ((v - u) * kCross)));
        v = (z.twoX * v) + (u * (z.twoY + (v + v)));
        u = un;
        ++n;
        const double x = orbit.points[n].x + u, y = orbit.points[n].y + v;
        if (!((x * x) + (y * y) < kEscapeRadius2)) break;
    }
    return skips;
}

void reach(double amplification, int size) {
    const double half = 2.3 / amplification;
    const DeepGrid grid = gridOfView(*Real::read(kCentreX, 256), *Real::read(kCentreY, 256), half,
                                     half, size, size);
    const int centre = size / 2;
    const ReferenceOrbit orbit =
        referenceOrbitAt(pixelX(grid, centre), pixelY(grid, centre), bitsForGrid(grid) + 64);
    const double dx = grid.dx.toDouble(), dy = grid.dy.toDouble();
    const OrbitSeries series(orbit, centre * std::fabs(dx), centre * std::fabs(dy));
    std::printf("%g, %d x %d: reference %d passes, the series skips %d for every pixel\n",
                amplification, size, size, orbit.count, series.passes());
    for (double tolerance : {0x1p-53, 0x1p-40, 0x1p-24}) {
        const auto levels = tableOf(orbit, tolerance);
        long long fromStart = 0, afterSeries = 0, pixels = 0;
        int most = 0;
        // 20 × 20 pixels spread over the view, none the reference's own.
        for (int row = size / 40; row < size; row += size / 20) {
            const SeriesRow line = series.row((row - centre) * dy, centre, dx, 0, 0);
            for (int column = size / 40; column < size; column += size / 20) {
                const int own = skipped(levels, orbit, 0, (column - centre) * dx, (row - centre) * dy);
                fromStart += own;
                most = std::max(most, own);
                if (series.passes() > 0) {
                    const DeltaStart start = line.start(column);
                    afterSeries += skipped(levels, orbit, start.passes, start.u, start.v);
                }
                ++pixels;
            }
        }
        std::printf("  tolerance 2^%d: from the start %.0f passes a pixel (most %d), after the"
                    " series %.1f more\n",
                    std::ilogb(tolerance), static_cast<double>(fromStart) / pixels, most,
                    static_cast<double>(afterSeries) / pixels);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc > 1 ? std::atoi(argv[1]) : 1000;
    for (double a : {1e22, 1e40}) reach(a, size);
}
