#pragma once
// Views in deep precision: the bounds of a view table entry and the centre carried as
// reals of any precision, the grid of a view's pixels, the precision each of them needs,
// why a view cannot be rendered deep, and the decimal texts of deep centres, with as many
// digits as the depth of the view needs and read back with all of them.
//
// The precisions, each at least Real::kMinBits:
//
//   what                 function        bits
//   bounds of a zoom     bitsForWidth    log2(pixels / width) + 1 + 72
//                        bitsForZoom     the larger side's bitsForWidth + the bits of the
//                                        centre's whole part, or the centre's own
//   grid of a render     bitsForView     largest coordinate's exponent - finest pixel
//                                        step's exponent + 64
//   a centre's digits    bitsForDigits   10/3 a digit + 16
//   reference orbits     (deep_scan.cpp, orbit.cpp) bitsForGrid + 64 to start, whatever
//                        the digits of the centre, then 64 beyond the growth of errors
//                        met along the orbit
//
// Why each: the grid rounds its pixel step to 64 bits below the finest step, so that
// pixel n starts within n · 2^-64 of a step of where it should, far below the double
// rounding of the deltas the render computes from it (2^-53 of n steps). The bounds a
// zoom writes hold 8 bits more than that, so that the grid built from them is never
// short of a bit, and so that the rounding of many zooms in a row, each from the bounds
// of the one before, stays far below a pixel. A centre typed or shown with `digits`
// digits needs about 3.32 bits a digit; 10/3 and 16 more make the rounded value's text
// read back to exactly it. An orbit's own rounding errors grow along it with the map's
// derivatives, which no margin fixed in advance covers: it keeps 64 bits beyond the
// growth it meets, and is iterated again with more where it falls short.

#include <optional>
#include <string>
#include <string_view>

#include "engine/deep/real.h"
#include "engine/refusal.h"

namespace quorvane::deep {

inline constexpr long kWidthMarginBits = 72;
inline constexpr long kViewMarginBits = 64;
inline constexpr long kDigitsMarginBits = 16;

// Pixel (i, j) of a view starts at (xstr + i·dx, ystr + j·dy).
struct DeepGrid {
    Real xstr, ystr, dx, dy;
    int columns = 0;
    int rows = 0;
};

// The precision a view needs (see the table above).
long bitsForView(const Real& xcenter, const Real& ycenter, double halfWidth, double halfHeight,
                 double xmax, double ymax);

// The precision the pixels of a grid need, as bitsForView gives it for the grid's view:
// fewer bits than the grid itself holds where its centre was typed with more digits.
long bitsForGrid(const DeepGrid& grid);

// The grid of the view centred at (xcenter, ycenter) with the half sizes halfWidth and
// halfHeight (in double, as the double render computes them from the base view and the
// amplification), on a display of xmax × ymax: xstr = xcenter - halfWidth, xend = xcenter +
// halfWidth, dx = (xend - xstr) / xmax, and the same for y, each step in the precision
// bitsForView gives.
DeepGrid gridOfView(const Real& xcenter, const Real& ycenter, double halfWidth,
                    double halfHeight, double xmax, double ymax);

// The grid of the view with bounds xstr .. xend and ystr .. yend on a display of xmax ×
// ymax: dx = (xend - xstr) / xmax and dy = (yend - ystr) / ymax, at the precision of the
// bounds or the precision the pixel step needs, whichever is more.
DeepGrid gridOfBounds(const Real& xstr, const Real& xend, const Real& ystr, const Real& yend,
                      double xmax, double ymax);

// The start of pixel (column, row).
Real pixelX(const DeepGrid& grid, int column);
Real pixelY(const DeepGrid& grid, int row);

// Why the grid cannot be rendered in deep precision (its pixel step is too fine for the
// double deltas, or not a number): a sentence a caller puts after its own lead ("... 
// refused: " + reason), or nothing when it can be.
std::optional<Refusal> deepRefusal(const DeepGrid& grid);

// The same refusal for a view whose pixels are `step` apart (a Real, so that a step below
// the doubles' range is named as it is), or nothing when they are not too fine.
std::optional<Refusal> stepTooFine(const Real& step);

// The bounds of a view table entry in deep precision, beside its double bounds.
struct DeepBounds {
    Real xstr, xend, ystr, yend;
    bool set = false;  // written by a deep render; otherwise the double bounds hold
};

// The precision that resolves the pixels of a view `width` wide across `pixels` pixels,
// with kWidthMarginBits to spare.
long bitsForWidth(double width, double pixels);

// The precision of a view `width` by `height` on a display of xmax × ymax pixels about a
// point of the size of `from`, and of the values it is computed from: bitsForWidth of each
// side beyond the bits of from's whole part, or from's own precision, whichever is more.
long bitsForZoom(double width, double height, double xmax, double ymax, const Real& from);

// The bounds of the view 2·halfWidth × 2·halfHeight centred at (xcenter, ycenter) on a
// display of xmax × ymax pixels, as a zoom writes them into the view table: the centre ∓
// the half sizes in the precision bitsForZoom gives about the larger centre coordinate, or
// the precision of the finer one, whichever is more. A poster of the display's size takes
// the same bounds, so that it samples the render's own points.
DeepBounds centredBounds(const Real& xcenter, const Real& ycenter, double halfWidth,
                         double halfHeight, double xmax, double ymax);

// Significant digits of a centre coordinate of a view whose pixels are `step` apart: the
// centre placed to a millionth of a pixel, never more than the centre's precision holds and
// never fewer than a double's 17 digits.
int centreDigits(const Real& centre, double step);

// The digits of a value in the form of the text forms (a point, no trailing zeros, C's
// exponent form where it is shorter), and the signed form with its leading blank for a
// value that is not negative. A negative zero is written as 0.
std::string deepDigits(const Real& value, int digits);
std::string deepSignedText(const Real& value, int digits);

// The precision `digits` significant decimal digits need, with a few bits to spare.
long bitsForDigits(int digits);

// The value `digits` shows, at the precision of `value` or bitsForDigits(digits), whichever
// is more: a centre rounded so that its text reads back to exactly it.
Real roundedToDigits(const Real& value, int digits);

// The significant digits of the number a text holds, as the number reading finds it: its
// digits without the zeros before the first other digit and after the last; 0 for none.
// "0.30", "0.3" and "3e-1" have one: the count is the number's, not its text's.
int significantDigits(std::string_view text);

// The number a text holds, read as the number reading does (leading blanks skipped, the
// longest decimal prefix, no number or one beyond the double range as 0), with all its
// digits: at `bits` or at the precision its significant digits need, whichever is more.
Real readDeepNumber(std::string_view text, long bits);

// A centre coordinate typed for a view `width` by `height` on a display of xmax × ymax
// pixels: readDeepNumber at the precision that view's pixels need about it (bitsForZoom), so
// that a centre of few digits is exactly that number, to far below a pixel, at any depth.
Real readCentreOfView(std::string_view text, double width, double height, double xmax,
                      double ymax);

// The digits of the texts of a centre coordinate of a view whose pixels are `step` apart,
// typed with `typed` significant digits (0 for a centre that was not typed): centreDigits,
// or as many as were typed, so that a typed centre is drawn and shown with every digit.
int centreTextDigits(const Real& centre, double step, int typed);

// The centre a view typed as `text`, `width` by `height` on a display of xmax × ymax pixels,
// is drawn about: the number the text holds with all its digits, at the precision of the
// view and of the digits its texts then show. The render and the poster of the same text
// take it from here, so that they sample the same points.
Real typedCentre(std::string_view text, double width, double height, double xmax, double ymax);

// Views whose sizes are below the doubles' range (an amplification beyond it): the same
// precisions, bounds and digits as the forms above that take doubles, from the sizes as
// reals. Only for sizes a double cannot hold; the forms above serve every other.
long bitsForWidth(const Real& width, double pixels);
// A number of any size (an amplification beyond the doubles' range), with all its digits;
// nothing when the text holds no number.
std::optional<Real> readWideNumber(std::string_view text);
DeepBounds centredBounds(const Real& xcenter, const Real& ycenter, const Real& halfWidth,
                         const Real& halfHeight, double xmax, double ymax);
long bitsForZoom(const Real& width, const Real& height, double xmax, double ymax, const Real& from);
Real readCentreOfView(std::string_view text, const Real& width, const Real& height, double xmax,
                      double ymax);
int centreTextDigits(const Real& centre, const Real& step, int typed);
// The finer of the two pixel steps of a view `width` by `height` on xmax × ymax pixels, as
// a size (not negative).
Real finestStep(const Real& width, const Real& height, double xmax, double ymax);
Real typedCentre(std::string_view text, const Real& width, const Real& height, double xmax,
                 double ymax);

}  // namespace quorvane::deep
