#pragma once
// The whole working data of the program in one object. Every procedure and handler reads
// and writes it in place; the program owns exactly one and passes it by reference.
// Values that have never been set hold 0 (or the empty text), which is how they count.

#include <array>
#include <cstdint>
#include <string>

namespace quorvane {

inline constexpr int kLastPicture = 40;  // the view table has entries 0 to 40
inline constexpr int kViewCount = kLastPicture + 1;

// One entry of the picture history.
struct ViewEntry {
    double xstr = 0;  // left edge in the plane
    double xend = 0;  // right edge (x of column xmax)
    double ystr = 0;  // top edge (row 0)
    double yend = 0;  // bottom edge (y of row ymax)
    double ampl = 0;  // amplification relative to the base view
    bool amplSet = false;  // an unset amplification shows as the empty text
};

inline constexpr int kPaletteLevels = 31;  // levels 0 to 29 are filled, 30 reads as 0

struct ProgramState {
    // View table and picture bookkeeping.
    std::array<ViewEntry, kViewCount> ViewTable{};
    double picture = 0;        // a real: typed numbers such as 2.5 reach the render as they are
    int16_t maxpicture = 0;
    int16_t lastpicture = 0;
    double curampl = 0;

    // Selection, as fractions of the current picture from its top-left corner.
    double xp1 = 0, yp1 = 0, xp2 = 0, yp2 = 0;

    // Centre of the view in the plane.
    double xcenter = 0, ycenter = 0;

    // Display geometry.
    double xmax = 0, ymax = 0;  // picture width and height in display units
    double size = 0;            // requested picture size (reading of Tsize)
    float scalewidth = 0, scaleheight = 0;

    // Render bookkeeping.
    int16_t countmax = 0;
    uint32_t colour = 0;                 // 0x00BBGGRR
    std::array<double, 3> rgbval{};      // red, green, blue before rounding
    double palette[3][kPaletteLevels]{};  // [channel][level]
    float tstart = 0;
    double tend = 0;
    int16_t stopflag = 0;
    std::string fileio;  // "Yes" or "No"; empty until first set
    std::string flname;

    // Picture file writer.
    float width1 = 0, height1 = 0;
    int64_t pos = 0;
    int nbuf = 0;
    std::array<int32_t, 5> buf{};
    int wmod4 = 0;
    int lastcol = 0;
};

// Number of a picture as a table index: nearest whole number, halves to even.
int entryIndex(double picture);

}  // namespace quorvane
