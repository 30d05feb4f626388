#pragma once
// The escape counts of one row of pixels, computed by the scalar loop or by vector
// instructions that give the same count for every pixel, bit for bit.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// Instruction sets the row kernel can use. Every one gives exactly the counts of
// escapeCount: the same operations in the same order, one rounding each, no fused
// multiply-add; only the number of pixels per instruction differs.
enum class SimdPath { Scalar, Sse2, Avx2, Avx512 };
inline constexpr SimdPath kSimdPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2,
                                          SimdPath::Avx512};

// "off", "sse2", "avx2", "avx512".
std::string_view simdPathName(SimdPath path);
// The path named by "off", "sse2", "avx2" or "avx512"; nothing for any other text.
std::optional<SimdPath> simdPathNamed(std::string_view name);
// Whether this processor (and this build) can run the path. Scalar always can.
bool simdPathAvailable(SimdPath path);
// The fastest available path (see bestSimdPath in kernel.cpp for what was measured).
SimdPath bestSimdPath();

// Counts of `columns` pixels of one row: pixel c starts at (xstr1 + c × dx, y0), c
// converted to double, exactly as the render maps a pixel. With a stop flag, the work ends
// early once the flag is seen set and the result is false: the counts are then incomplete.
// An unavailable path falls back to the best available one.
bool rowCounts(SimdPath path, double xstr1, double dx, double y0, int columns, int16_t* counts,
               const std::atomic<bool>* stop = nullptr);

}  // namespace quorvane
