// The series' truncated product: the plain loop over pairs of terms, the same in vectors of
// two lanes, which every target has, and the choice among them and the wider forms
// (series_product_avx2.cpp, series_product_avx512.cpp).
#include "engine/deep/series_product.h"

#include <cstring>
#include <utility>

#define QUORVANE_SERIES_PRODUCT_LANES
#include "engine/deep/series_product_lanes.h"

namespace quorvane::deep {
namespace {

typedef double Double2 __attribute__((vector_size(16)));

// The plain loop, term by term: what every other form gives bit for bit.
SeriesPoly truncatedProductScalar(const SeriesPoly& a, const SeriesPoly& b) {
    SeriesPoly r{};
    for (int i1 = 0; i1 < kSeriesSide; ++i1)
        for (int j1 = 0; i1 + j1 < kSeriesDegree; ++j1) {
            const double c = a[seriesAt(i1, j1)];
            if (c == 0) continue;
            for (int i2 = 0; i1 + i2 < kSeriesSide; ++i2)
                for (int j2 = 0; i1 + j1 + i2 + j2 <= kSeriesDegree; ++j2)
                    r[seriesAt(i1 + i2, j1 + j2)] += c * b[seriesAt(i2, j2)];
        }
    return r;
}

SeriesPoly truncatedProductSse2(const SeriesPoly& a, const SeriesPoly& b) {
    SeriesPoly r;
    truncatedProductLanes<Double2, 2>(a.data(), b.data(), r.data());
    return r;
}

}  // namespace

SeriesPoly truncatedProduct(const SeriesPoly& a, const SeriesPoly& b, SimdPath path) {
    if (!simdPathAvailable(path)) path = bestSimdPath();
    switch (path) {
        case SimdPath::Avx512: return truncatedProductAvx512(a, b);
        case SimdPath::Avx2: return truncatedProductAvx2(a, b);
        case SimdPath::Sse2: return truncatedProductSse2(a, b);
        case SimdPath::Scalar: break;
    }
    return truncatedProductScalar(a, b);
}

SeriesPoly truncatedProduct(const SeriesPoly& a, const SeriesPoly& b) {
    static const SimdPath best = bestSimdPath();
    return truncatedProduct(a, b, best);
}

}  // namespace quorvane::deep
