// The colours of a poster's counts, from the render's ramp.
#include "export/poster_colours.h"

#include "engine/state.h"

namespace quorvane {
namespace {

ProgramState rampState() {
    ProgramState state;
    SETTABLES(state);
    return state;
}

}  // namespace

PosterColours::PosterColours() : table_(rampState()) {}

void PosterColours::colourRow(const int16_t* counts, int width, uint32_t* colours) const {
    for (int x = 0; x < width; ++x) colours[x] = table_[counts[x]];
}

}  // namespace quorvane
