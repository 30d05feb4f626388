#pragma once
// Iteration count to colour: a damped count picks one of 30 levels and is interpolated
// linearly towards the next one.

#include <cstdint>
#include <vector>

namespace quorvane {

struct ProgramState;
class Surface;

inline constexpr int16_t kMaxCount = 32767;

void SETTABLES(ProgramState& state);
// Sets state.rgbval (unrounded), state.colour (0x00BBGGRR) and the surface's DrawWidth.
void GETcolour(ProgramState& state, Surface& surface, int16_t counter);

// GETcolour's packed colour for every count from 1 to 32767, filled once: a count's colour
// never changes within a run, so a render looks it up instead of recomputing it per pixel.
class ColourTable {
public:
    explicit ColourTable(const ProgramState& state);
    uint32_t operator[](int16_t counter) const { return colours_[counter]; }

private:
    std::vector<uint32_t> colours_;
};

}  // namespace quorvane
