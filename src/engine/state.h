#pragma once
// The working data that lives for the whole run of the program: the view table and the
// picture history, the selection, the centre, the display geometry and the switches.
// Every handler and the render read and write it in place; the program owns exactly one
// and passes it by reference. What one render needs only while it runs is local to it.
// Values that have never been set hold 0 (or the empty text), which is how they count.

#include <array>
#include <cstdint>
#include <string>

#include "engine/amplification.h"
#include "engine/deep/deep_view.h"

namespace quorvane {

inline constexpr int kLastPicture = 40;  // the view table has entries 0 to 40
inline constexpr int kViewCount = kLastPicture + 1;

// One entry of the picture history.
// The start-up view: the bounds of view table entries 0 and 1 when the program starts, and
// the base view every amplification is relative to.
inline constexpr double kStartXstr = -2.8, kStartXend = 1.8, kStartYstr = -2.3, kStartYend = 2.3;

struct ViewEntry {
    double xstr = 0;  // left edge in the plane
    double xend = 0;  // right edge (x of column xmax)
    double ystr = 0;  // top edge (row 0)
    double yend = 0;  // bottom edge (y of row ymax)
    Amplification ampl;  // amplification relative to the base view
    bool amplSet = false;  // an unset amplification shows as the empty text
    deep::DeepBounds deep;  // the bounds in deep precision, when a deep render wrote them
    // The significant digits of a typed deep centre, which its texts keep; 0 for a centre
    // the program computed.
    int xcenterDigits = 0, ycenterDigits = 0;
};

struct ProgramState {
    // View table and picture bookkeeping.
    std::array<ViewEntry, kViewCount> ViewTable{};
    double picture = 0;        // a real: typed numbers such as 2.5 reach the render as they are
    int16_t maxpicture = 0;
    int16_t lastpicture = 0;
    Amplification curampl;

    // Selection, as fractions of the current picture from its top-left corner.
    double xp1 = 0, yp1 = 0, xp2 = 0, yp2 = 0;

    // Centre of the view in the plane; in deep precision too while the render is deep.
    double xcenter = 0, ycenter = 0;
    bool deep = false;  // the last render's precision switch read "Deep"
    deep::Real xcenterDeep, ycenterDeep;
    int xcenterDigits = 0, ycenterDigits = 0;  // as the view entry's

    // Display geometry.
    double xmax = 0, ymax = 0;  // picture width and height in display units
    double size = 0;            // requested picture size (reading of Tsize)
    float scalewidth = 0, scaleheight = 0;

    // The last render's highest count, its stop request and the file switch.
    int16_t countmax = 0;
    int16_t stopflag = 0;
    bool fileio = false;  // the file switch reads "Yes"
};

// Number of a picture as a table index: nearest whole number, halves to even.
int entryIndex(double picture);

}  // namespace quorvane
