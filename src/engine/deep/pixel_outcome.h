#pragma once
// What counting one pixel against a reference orbit came to.

#include <cstdint>

namespace quorvane::deep {

// Either the pixel's count (it escaped, or reached the cap), or why this reference cannot
// decide it:
//  - glitched: its orbit came so close to 0 beside the reference's that the deltas lost
//    the digits that decide it;
//  - outlived: it was still inside when the reference orbit ended;
//  - uncertain: it escaped, but its double rounding errors may have grown enough to move
//    the escape.
// Held in 16 bits, so that the outcomes of a row take no more room than its counts: a
// count as itself (1 .. 32767), outlived as 0, glitched as -1 and uncertain as INT16_MIN.
class PixelOutcome {
public:
    PixelOutcome() = default;

    static constexpr PixelOutcome counted(int count) {
        return PixelOutcome(static_cast<int16_t>(count));
    }
    static constexpr PixelOutcome glitched() { return PixelOutcome(kGlitched); }
    static constexpr PixelOutcome outlived() { return PixelOutcome(kOutlived); }
    static constexpr PixelOutcome uncertain() { return PixelOutcome(kUncertain); }

    constexpr bool isCount() const { return packed_ > 0; }
    constexpr bool isGlitched() const { return packed_ == kGlitched; }
    constexpr bool isOutlived() const { return packed_ == kOutlived; }
    constexpr bool isUncertain() const { return packed_ == kUncertain; }
    constexpr bool isUnresolved() const { return !isCount(); }

    // The count, only where isCount().
    constexpr int16_t count() const { return packed_; }

    friend constexpr bool operator==(PixelOutcome, PixelOutcome) = default;

private:
    static constexpr int16_t kOutlived = 0;
    static constexpr int16_t kGlitched = -1;
    static constexpr int16_t kUncertain = INT16_MIN;

    constexpr explicit PixelOutcome(int16_t packed) : packed_(packed) {}

    int16_t packed_ = kUncertain;
};

}  // namespace quorvane::deep
