#include "engine/colour_ramp.h"

#include <algorithm>
#include <cmath>

#include "engine/state.h"
#include "engine/surface.h"
#include "engine/text_forms.h"

namespace quorvane {
namespace {

// Levels 0 to 14; levels 15 to 29 repeat them.
constexpr double kLevels[15][3] = {
    {0, 0, 0},     {1, 0.5, 0.5}, {0, 1, 1},   {0.5, 0, 0.5}, {1, 1, 0},
    {0, 0.5, 0.5}, {1, 0, 1},     {0.5, 1, 0.5}, {1, 0, 0},   {0.5, 0.5, 1},
    {0, 1, 0},     {1, 0.5, 0.5}, {0, 0, 1},   {0.5, 0.5, 0}, {1, 1, 1},
};

struct Colour {
    double rgb[3];
    uint32_t packed;
};

Colour colourOf(const double (&palette)[3][kPaletteLevels], int16_t counter) {
    double d = static_cast<double>(counter) - 1;
    d = d * std::exp((-d) / 280);
    double level = std::floor(d / 5);
    double frac = d - level * 5;
    if (level > 28) {
        level = 29;
        frac = 1;
    }
    const int l = static_cast<int>(level);
    Colour out{};
    uint32_t packed = 0;
    for (int c = 0; c < 3; ++c) {
        const double here = palette[c][l];
        const double next = palette[c][l + 1];
        out.rgb[c] = here * 255 + std::floor(((next - here) * 255) * frac / 5);
        packed |= static_cast<uint32_t>(roundHalfEven(out.rgb[c])) << (8 * c);
    }
    out.packed = packed;
    return out;
}

}  // namespace

void SETTABLES(ProgramState& state) {
    for (int level = 0; level < 30; ++level)
        for (int c = 0; c < 3; ++c) state.palette[c][level] = kLevels[level % 15][c];
}

void GETcolour(ProgramState& state, Surface& surface, int16_t counter) {
    surface.DrawWidth = 1;
    const Colour colour = colourOf(state.palette, counter);
    for (int c = 0; c < 3; ++c) state.rgbval[c] = colour.rgb[c];
    state.colour = colour.packed;
}

ColourTable::ColourTable(const ProgramState& state) : colours_(kMaxCount + 1, kNotYet) {
    std::copy(&state.palette[0][0], &state.palette[0][0] + 3 * kPaletteLevels, &palette_[0][0]);
}

uint32_t ColourTable::colourOfCount(int16_t counter) const {
    return colourOf(palette_, counter).packed;
}

}  // namespace quorvane
