#pragma once
// Views in deep precision: the bounds of a view table entry and the centre carried as
// reals of any precision, the precision a view needs, and the decimal texts of deep
// centres, with as many digits as the depth of the view needs and read back with all of
// them.

#include <string>
#include <string_view>

#include "engine/deep/real.h"

namespace quorvane::deep {

// The bounds of a view table entry in deep precision, beside its double bounds.
struct DeepBounds {
    Real xstr, xend, ystr, yend;
    bool set = false;  // written by a deep render; otherwise the double bounds hold
};

// The precision that resolves the pixels of a view `width` wide across `pixels` pixels,
// with 72 bits to spare: at least Real::kMinBits.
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

}  // namespace quorvane::deep
