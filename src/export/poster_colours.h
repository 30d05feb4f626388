#pragma once
// The colours of a poster's counts: the render's colour ramp, one table per writer so that
// a poster on its own thread shares nothing with a render on another.

#include <cstdint>

#include "engine/colour_ramp.h"

namespace quorvane {

class PosterColours {
public:
    PosterColours();
    // 0x00BBGGRR colours of `width` counts.
    void colourRow(const int16_t* counts, int width, uint32_t* colours) const;

private:
    ColourTable table_;
};

}  // namespace quorvane
