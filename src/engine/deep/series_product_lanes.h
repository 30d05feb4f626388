// The series' truncated product in vectors of W doubles (V, a GCC vector type), for the
// files that compile it each for its own instruction set (series_product.cpp and those it
// calls). Included only where QUORVANE_SERIES_PRODUCT_LANES is defined, after every other
// header (<cstring> and <utility> among them): only this code takes the instruction set.
#ifndef QUORVANE_SERIES_PRODUCT_LANES
#error "series_product_lanes.h is included only by the series product files"
#endif

#ifdef __clang__
#define QUORVANE_UNROLL _Pragma("unroll")
#else
#define QUORVANE_UNROLL _Pragma("GCC unroll 16")
#endif

namespace quorvane::deep {
namespace {

// A vector of W lanes each holding c.
template <typename V, size_t... Lane>
V splat(double c, std::index_sequence<Lane...>) {
    return V{((void)Lane, c)...};
}

// Row `i` of the product (the coefficients of a^i b^j) in `Vectors` vectors of W lanes,
// held in registers: for each term c a^i1 b^j1 of A, in the order of the plain loop (i1,
// then j1), the row gains c times row i - i1 of B shifted by j1 places, so that lane j gains
// c times B's coefficient (i - i1, j - j1). Each coefficient thus gains its terms in the
// order the plain loop adds them, and it also gains c times 0 where B has no such
// coefficient (before its row, in the padding, beyond the degree): a sum that starts at +0
// is never -0, so adding a zero changes nothing. The lanes beyond the degree are set to 0.
template <typename V, int W, int I>
void productRow(const double* a, const double* b, double* r) {
    constexpr int kVectors = ((kSeriesDegree - I) / W) + 1;
    V sums[kVectors] = {};
    QUORVANE_UNROLL
    for (int i1 = 0; i1 <= I && i1 < kSeriesDegree; ++i1) {
        const double* row = b + seriesAt(I - i1, 0);
        // The terms of A the plain loop takes (i1 + j1 < kSeriesDegree) that reach a
        // coefficient up to the degree (j1 <= kSeriesDegree - I).
        const int lastJ1 = i1 < I ? kSeriesDegree - I : kSeriesDegree - 1 - i1;
        QUORVANE_UNROLL
        for (int j1 = 0; j1 <= lastJ1; ++j1) {
            // A term of 0 is not skipped, as the plain loop skips it: B's coefficients are
            // finite, so it adds only zeros.
            const V factor = splat<V>(a[seriesAt(i1, j1)], std::make_index_sequence<W>());
            QUORVANE_UNROLL
            for (int k = 0; k < kVectors; ++k) {
                V term;
                std::memcpy(&term, row + (k * W) - j1, sizeof term);
                sums[k] = sums[k] + (factor * term);
            }
        }
    }
    double* out = r + seriesAt(I, 0);
    std::memcpy(out, sums, sizeof sums);
    for (int j = kSeriesSide - I; j < kSeriesRowLength; ++j) out[j] = 0;
}

// The product, written in full (the zeros before it, and each row to its end), each row in
// as few vectors as hold its coefficients up to the degree, every loop unrolled (the bounds
// are constants).
template <typename V, int W, int... I>
void truncatedProductRows(const double* a, const double* b, double* r,
                          std::integer_sequence<int, I...>) {
    static_assert(((kSeriesDegree / W) + 1) * W <= kSeriesRowLength && kSeriesFront >= kSeriesDegree - 1);
    for (int k = 1; k <= kSeriesFront; ++k) r[-k] = 0;
    (productRow<V, W, I>(a, b, r), ...);
}

template <typename V, int W>
void truncatedProductLanes(const double* a, const double* b, double* r) {
    truncatedProductRows<V, W>(a, b, r, std::make_integer_sequence<int, kSeriesSide>());
}

}  // namespace
}  // namespace quorvane::deep
