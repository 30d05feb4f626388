#pragma once
// Iteration count to colour: a damped count picks one of 30 levels and is interpolated
// linearly towards the next one.

#include <array>
#include <cstdint>
#include <vector>

namespace quorvane {

inline constexpr int kPaletteLevels = 31;  // levels 0 to 29 are filled, 30 reads as 0

// The ramp table: [channel][level], red, green, blue.
struct Palette {
    double level[3][kPaletteLevels]{};
};

// The ramp's 30 levels; the last slot stays 0.
Palette SETTABLES();

// The colour of one count: the unrounded channel values and the packed 0x00BBGGRR.
struct RampColour {
    std::array<double, 3> rgbval{};  // red, green, blue before rounding
    uint32_t colour = 0;
};
RampColour GETcolour(const Palette& palette, int16_t counter);
// The same steps for a count that need not be whole (at least 1): a zoom movie colours by
// counts less a smoothly moving offset. A whole count gives exactly GETcolour's colour.
RampColour rampColour(const Palette& palette, double counter);
// Every count from this one on, whole or not, is black: past count 281 the damped count
// only falls, and from here it stays too small to lift a channel above 0.
inline constexpr int kRampBlackFrom = 3400;

// The packed colour of every count from 1 to 32767, worked out once. The ramp never
// changes, so one table serves every render and every thread.
class ColourTable {
public:
    explicit ColourTable(const Palette& palette);
    uint32_t operator[](int16_t counter) const { return colours_[static_cast<uint16_t>(counter)]; }

private:
    friend class ProgramColourTable;
    ColourTable();  // every count black, the colours not yet worked out
    void fill(const Palette& palette);
    std::vector<uint32_t> colours_;
};

// The program's table, built from SETTABLES on first use.
const ColourTable& colourTable();

// Takes the memory of the program's table, without working out its colours (throws
// std::bad_alloc when it cannot be had): a render takes it before it changes anything, so
// that it is refused rather than begun where the memory is short, and has the colours
// worked out (some 0.15 to 0.3 ms) once its workers are counting, not before they start.
void reserveColourTable();

}  // namespace quorvane
