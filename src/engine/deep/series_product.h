#pragma once
// The truncated product of two of the series' polynomials in a^i b^j, computed a run of
// coefficients at a time in vector lanes. Each coefficient of the product is the same sum,
// added up in the same order, as the plain loop over pairs of terms gives it (series.cpp),
// so the result is the same in every bit on every instruction set.

#include <array>

#include "engine/kernel.h"

namespace quorvane::deep {

inline constexpr int kSeriesDegree = 8;

// A polynomial of degree kSeriesDegree in a and b: the coefficient of a^i b^j at
// seriesAt(i, j) = i · kSeriesRowLength + j. A row of the same power of a is padded to a
// length of 16 and the whole is preceded by 8 more zeros, so that a run of a row's
// coefficients may be read a whole vector at a time, shifted by up to 7 places either way,
// and so reach only zeros beyond the row; the coefficients beyond the degree
// (i + j > kSeriesDegree) are held at 0 too.
inline constexpr int kSeriesSide = kSeriesDegree + 1;
inline constexpr int kSeriesRowLength = 16;
inline constexpr int kSeriesFront = 8;
struct alignas(64) SeriesPoly {
    std::array<double, kSeriesFront + kSeriesSide * kSeriesRowLength> padded;
    double& operator[](int k) { return padded[static_cast<size_t>(kSeriesFront + k)]; }
    double operator[](int k) const { return padded[static_cast<size_t>(kSeriesFront + k)]; }
    // The coefficients, from that of a^0 b^0; the 8 zeros before it may be read too.
    const double* data() const { return padded.data() + kSeriesFront; }
    double* data() { return padded.data() + kSeriesFront; }
};

constexpr int seriesAt(int i, int j) { return i * kSeriesRowLength + j; }

// A · B with the terms beyond the degree dropped; neither may have a constant term, and
// their coefficients beyond the degree must be 0 (so are the product's). `path` chooses
// the vectors (an unavailable one is replaced by the best available); every path gives the
// same bits.
SeriesPoly truncatedProduct(const SeriesPoly& a, const SeriesPoly& b, SimdPath path);
SeriesPoly truncatedProduct(const SeriesPoly& a, const SeriesPoly& b);

// The forms in four and eight lanes, each in a file compiled for AVX2 or AVX-512 F alone;
// called only where the processor has that set.
SeriesPoly truncatedProductAvx2(const SeriesPoly& a, const SeriesPoly& b);
SeriesPoly truncatedProductAvx512(const SeriesPoly& a, const SeriesPoly& b);

}  // namespace quorvane::deep
