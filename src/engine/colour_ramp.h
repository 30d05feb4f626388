#pragma once
// Iteration count to colour: a damped count picks one of 30 levels and is interpolated
// linearly towards the next one.

#include <cstdint>
#include <vector>

#include "engine/state.h"

namespace quorvane {

class Surface;

inline constexpr int16_t kMaxCount = 32767;

void SETTABLES(ProgramState& state);
// Sets state.rgbval (unrounded), state.colour (0x00BBGGRR) and the surface's DrawWidth.
void GETcolour(ProgramState& state, Surface& surface, int16_t counter);

// GETcolour's packed colour of every count from 1 to 32767, each worked out the first time
// it is asked for: a count's colour never changes within a run, so a render looks it up
// instead of recomputing it for every pixel. Not for use by several threads at once.
class ColourTable {
public:
    explicit ColourTable(const ProgramState& state);
    uint32_t operator[](int16_t counter) const {
        uint32_t colour = colours_[counter];
        if (colour == kNotYet) colour = colours_[counter] = colourOfCount(counter);
        return colour;
    }

private:
    static constexpr uint32_t kNotYet = 0xFFFFFFFFu;  // no colour has its top byte set
    uint32_t colourOfCount(int16_t counter) const;

    double palette_[3][kPaletteLevels];
    mutable std::vector<uint32_t> colours_;
};

}  // namespace quorvane
