#include "engine/colour_ramp.h"

#include <cmath>

#include "engine/map.h"
#include "engine/text_forms.h"

namespace quorvane {
namespace {

// Levels 0 to 14; levels 15 to 29 repeat them.
constexpr double kLevels[15][3] = {
    {0, 0, 0},     {1, 0.5, 0.5}, {0, 1, 1},   {0.5, 0, 0.5}, {1, 1, 0},
    {0, 0.5, 0.5}, {1, 0, 1},     {0.5, 1, 0.5}, {1, 0, 0},   {0.5, 0.5, 1},
    {0, 1, 0},     {1, 0.5, 0.5}, {0, 0, 1},   {0.5, 0.5, 0}, {1, 1, 1},
};

}  // namespace

Palette SETTABLES() {
    Palette palette;
    for (int level = 0; level < 30; ++level)
        for (int c = 0; c < 3; ++c) palette.level[c][level] = kLevels[level % 15][c];
    return palette;
}

RampColour GETcolour(const Palette& palette, int16_t counter) {
    return rampColour(palette, static_cast<double>(counter));
}

RampColour rampColour(const Palette& palette, double counter) {
    double d = counter - 1;
    d = d * std::exp((-d) / 280);
    double level = std::floor(d / 5);
    double frac = d - level * 5;
    if (level > 28) {
        level = 29;
        frac = 1;
    }
    const int l = static_cast<int>(level);
    RampColour out;
    for (int c = 0; c < 3; ++c) {
        const double here = palette.level[c][l];
        const double next = palette.level[c][l + 1];
        out.rgbval[c] = here * 255 + std::floor(((next - here) * 255) * frac / 5);
        out.colour |= static_cast<uint32_t>(roundHalfEven(out.rgbval[c])) << (8 * c);
    }
    return out;
}

// Every count is at least 1 (the starting point itself is never tested); 0 stays black.
ColourTable::ColourTable() : colours_(kMaxCount + 1, 0) {}

ColourTable::ColourTable(const Palette& palette) : ColourTable() { fill(palette); }

void ColourTable::fill(const Palette& palette) {
    // The counts from kRampBlackFrom on are all black (0), as the table starts.
    for (int count = 1; count < kRampBlackFrom; ++count)
        colours_[count] = GETcolour(palette, static_cast<int16_t>(count)).colour;
}

// The program's table: its memory taken on first use, its colours worked out on first use
// of the colours, once. A first use that cannot have the memory throws, and the next one
// tries again.
class ProgramColourTable {
public:
    static ColourTable& memory() {
        static ColourTable table;
        return table;
    }
    static const ColourTable& filled() {
        static const ColourTable& table = [] () -> const ColourTable& {
            ColourTable& table = memory();
            table.fill(SETTABLES());
            return table;
        }();
        return table;
    }
};

const ColourTable& colourTable() { return ProgramColourTable::filled(); }

void reserveColourTable() { ProgramColourTable::memory(); }

}  // namespace quorvane
