// The split of a poster into units and parts.
#include "export/poster_bands.h"

#include <algorithm>
#include <cstdint>

namespace quorvane {

int posterUnitRows(int width) {
    constexpr int64_t kUnitBytes = 64 * 1024;
    const int64_t rowBytes = 3 * static_cast<int64_t>(width) + 1;  // a PNG row and its filter byte
    return static_cast<int>(std::clamp<int64_t>((kUnitBytes + rowBytes - 1) / rowBytes, 1, 16));
}

int posterUnitCount(int width, int height) {
    const int rows = posterUnitRows(width);
    return (height + rows - 1) / rows;
}

PosterBand posterPartBand(int width, int height, int k, int n) {
    const int64_t units = posterUnitCount(width, height);
    const int rows = posterUnitRows(width);
    const auto unitStart = [&](int64_t part) { return static_cast<int>(units * part / n); };
    return {std::min(height, unitStart(k - 1) * rows), std::min(height, unitStart(k) * rows)};
}

}  // namespace quorvane
