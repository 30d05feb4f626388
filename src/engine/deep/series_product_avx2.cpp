// The series' truncated product in the vectors of AVX2 (four lanes). Everything after the target pragma
// is compiled for that set (no fused multiply-add is formed: the build forbids contraction);
// truncatedProduct calls it only after checking the processor.
// Every header is read before the target pragma, so that only the product is compiled for the
// instruction set.
#include <cstring>
#include <utility>

#include "engine/deep/series_product.h"

#if defined(__x86_64__)
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define QUORVANE_SERIES_PRODUCT_LANES
#include "engine/deep/series_product_lanes.h"

namespace quorvane::deep {

SeriesPoly truncatedProductAvx2(const SeriesPoly& a, const SeriesPoly& b) {
    typedef double Double4 __attribute__((vector_size(32)));
    SeriesPoly r;
    truncatedProductLanes<Double4, 4>(a.data(), b.data(), r.data());
    return r;
}

}  // namespace quorvane::deep

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else
namespace quorvane::deep {

SeriesPoly truncatedProductAvx2(const SeriesPoly& a, const SeriesPoly& b) {
    return truncatedProduct(a, b, SimdPath::Sse2);
}

}  // namespace quorvane::deep
#endif
