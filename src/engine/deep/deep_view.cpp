// Grids, precision, refusals and decimal texts of deep views.
#include "engine/deep/deep_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/text_forms.h"

namespace quorvane::deep {
namespace {

constexpr long kMaxReadBits = 4096;

// The significant decimal digits a value's precision holds.
int heldDigits(const Real& value) {
    return static_cast<int>(static_cast<double>(value.bits()) * 0.30103) + 1;
}

// The finest pixel step rendered: 2^-3986, about 1e-1200. Beyond, the centres read with
// all their digits (kMaxReadBits) no longer place a pixel, and the counts of every view of
// this map have long reached the cap.
constexpr long kFinestStepExponent = -3986;
constexpr const char* kFinestStepText = "1e-1200";

int binaryExponent(double value) {
    return value == 0 || !std::isfinite(value) ? 0 : std::ilogb(value);
}

}  // namespace

long bitsForView(const Real& xcenter, const Real& ycenter, double halfWidth, double halfHeight,
                 double xmax, double ymax) {
    const double stepX = std::fabs(2 * halfWidth / xmax);
    const double stepY = std::fabs(2 * halfHeight / ymax);
    const long finest = std::min(binaryExponent(stepX), binaryExponent(stepY));
    long largest = std::max({0L, xcenter.exponent(), ycenter.exponent(),
                             static_cast<long>(binaryExponent(halfWidth)) + 1,
                             static_cast<long>(binaryExponent(halfHeight)) + 1});
    return std::max<long>(Real::kMinBits, largest - finest + kViewMarginBits);
}

namespace {

// bitsForView of a view whose sizes may be below the doubles' range, from its bounds.
long bitsForBounds(const Real& xstr, const Real& xend, const Real& ystr, const Real& yend,
                   double xmax, double ymax) {
    const Real width = xend - xstr, height = yend - ystr;
    const double halfWidth = width.toDouble() / 2;
    const double halfHeight = height.toDouble() / 2;
    if (std::fabs(halfWidth) >= DBL_MIN && std::fabs(halfHeight) >= DBL_MIN)
        return bitsForView(xstr, ystr, halfWidth, halfHeight, xmax, ymax);
    // The same exponents as the double's, from the reals: ilogb is exponent() - 1.
    const long finest = std::min((width / xmax).exponent(), (height / ymax).exponent()) - 1;
    const long largest = std::max({0L, xstr.exponent(), ystr.exponent(), width.exponent() - 1,
                                   height.exponent() - 1});
    return std::max<long>(Real::kMinBits, largest - finest + kViewMarginBits);
}

}  // namespace

long bitsForGrid(const DeepGrid& grid) {
    const Real xend = grid.xstr + grid.dx * static_cast<double>(grid.columns);
    const Real yend = grid.ystr + grid.dy * static_cast<double>(grid.rows);
    return bitsForBounds(grid.xstr, xend, grid.ystr, yend, grid.columns, grid.rows);
}

DeepGrid gridOfBounds(const Real& xstr, const Real& xend, const Real& ystr, const Real& yend,
                      double xmax, double ymax) {
    const long bits = std::max({xstr.bits(), xend.bits(), ystr.bits(), yend.bits(),
                                bitsForBounds(xstr, xend, ystr, yend, xmax, ymax)});
    DeepGrid grid;
    grid.xstr = xstr.withBits(bits);
    grid.ystr = ystr.withBits(bits);
    grid.dx = (xend.withBits(bits) - grid.xstr) / xmax;
    grid.dy = (yend.withBits(bits) - grid.ystr) / ymax;
    grid.columns = std::max(0, static_cast<int>(std::nearbyint(xmax - 1)) + 1);
    grid.rows = std::max(0, static_cast<int>(std::nearbyint(ymax - 1)) + 1);
    return grid;
}

DeepGrid gridOfView(const Real& xcenter, const Real& ycenter, double halfWidth,
                    double halfHeight, double xmax, double ymax) {
    const long bits = bitsForView(xcenter, ycenter, halfWidth, halfHeight, xmax, ymax);
    const Real xc = xcenter.withBits(bits);
    const Real yc = ycenter.withBits(bits);
    return gridOfBounds(xc - halfWidth, xc + halfWidth, yc - halfHeight, yc + halfHeight, xmax,
                        ymax);
}

Real pixelX(const DeepGrid& grid, int column) {
    Real x(grid.xstr.bits());
    mpfr_mul_si(x.raw(), grid.dx.raw(), column, MPFR_RNDN);
    mpfr_add(x.raw(), grid.xstr.raw(), x.raw(), MPFR_RNDN);
    return x;
}

Real pixelY(const DeepGrid& grid, int row) {
    Real y(grid.ystr.bits());
    mpfr_mul_si(y.raw(), grid.dy.raw(), row, MPFR_RNDN);
    mpfr_add(y.raw(), grid.ystr.raw(), y.raw(), MPFR_RNDN);
    return y;
}

std::optional<Refusal> deepRefusal(const DeepGrid& grid) {
    const double dx = std::fabs(grid.dx.toDouble());
    const double dy = std::fabs(grid.dy.toDouble());
    if (!std::isfinite(dx) || !std::isfinite(dy) || grid.xstr.toDouble() != grid.xstr.toDouble() ||
        grid.ystr.toDouble() != grid.ystr.toDouble())
        return Refusal{"the view's pixel step is not a finite number."};
    const Real stepX = grid.dx < Real(0.0, 64) ? -grid.dx : grid.dx;
    const Real stepY = grid.dy < Real(0.0, 64) ? -grid.dy : grid.dy;
    return stepTooFine(stepY < stepX ? stepY : stepX);
}

std::optional<Refusal> stepTooFine(const Real& step) {
    if (!step.isZero() && step.exponent() > kFinestStepExponent) return std::nullopt;
    // A step of no size is a view that has none: say so, not "0 apart".
    const std::string apart = step.isZero() ? "its pixels have no distance between them"
                                            : "its pixels are " + step.decimal(3) + " apart";
    return Refusal{apart + ", finer than the " + kFinestStepText + " that the deep render resolves."};
}

long bitsForWidth(double width, double pixels) {
    const double resolution = std::fabs(pixels / width);
    // Pixels finer than the doubles reach (a width near the smallest double): the bits
    // from the exponents, so that the width is not lost in the bounds.
    if (std::isinf(resolution) && width != 0 && std::isfinite(pixels))
        return std::max<long>(Real::kMinBits,
                              std::ilogb(pixels) - std::ilogb(width) + 2 + kWidthMarginBits);
    if (!(resolution >= 1) || !std::isfinite(resolution)) return Real::kMinBits;
    return std::max<long>(Real::kMinBits, std::ilogb(resolution) + 1 + kWidthMarginBits);
}

long bitsForZoom(double width, double height, double xmax, double ymax, const Real& from) {
    const long whole = std::max(0L, from.exponent());
    return std::max({bitsForWidth(width, xmax) + whole, bitsForWidth(height, ymax) + whole,
                     from.bits()});
}

DeepBounds centredBounds(const Real& xcenter, const Real& ycenter, double halfWidth,
                         double halfHeight, double xmax, double ymax) {
    // The whole part of the larger coordinate, and the finer of the two centres: however
    // the centre was come by (typed, clicked, read from a name), the same values give the
    // same bounds.
    const Real& larger = xcenter.exponent() >= ycenter.exponent() ? xcenter : ycenter;
    const long bits = std::max({bitsForZoom(2 * halfWidth, 2 * halfHeight, xmax, ymax, larger),
                                xcenter.bits(), ycenter.bits()});
    const Real xc = xcenter.withBits(bits), yc = ycenter.withBits(bits);
    DeepBounds bounds;
    bounds.xstr = xc - halfWidth;
    bounds.xend = xc + halfWidth;
    bounds.ystr = yc - halfHeight;
    bounds.yend = yc + halfHeight;
    bounds.set = true;
    return bounds;
}

namespace {

// centreDigits for a step below the doubles' range: log10 of the ratio from the exponents.
int centreDigits(const Real& centre, const Real& step) {
    const long sizeExponent = std::max(1L, (centre < Real(0.0, 64) ? -centre : centre).exponent());
    const double decades = static_cast<double>(sizeExponent - step.exponent() + 1) * 0.30103;
    return std::max(17, std::min(heldDigits(centre), static_cast<int>(std::ceil(decades)) + 6));
}

}  // namespace

int centreDigits(const Real& centre, double step) {
    const double size = std::max(1.0, std::fabs(centre.toDouble()));
    const double ratio = size / std::fabs(step);
    // Pixels so fine (near the smallest doubles) that the ratio is beyond the doubles'
    // range: the digits from the exponents, as for a step below that range.
    if (std::isinf(ratio) && step != 0 && std::isfinite(step)) return centreDigits(centre, Real(step, 64));
    if (!(ratio >= 1) || !std::isfinite(ratio)) return 17;
    // Never more digits than the value holds.
    return std::max(17, std::min(heldDigits(centre),
                                 static_cast<int>(std::ceil(std::log10(ratio))) + 6));
}

std::string deepDigits(const Real& value, int digits) { return value.decimal(digits); }

std::string deepSignedText(const Real& value, int digits) {
    const std::string text = deepDigits(value, digits);
    return text[0] == '-' ? text : " " + text;
}

long bitsForDigits(int digits) { return static_cast<long>(digits) * 10 / 3 + kDigitsMarginBits; }

Real roundedToDigits(const Real& value, int digits) {
    const long bits = std::max(value.bits(), bitsForDigits(digits));
    // A value that is not a number (a view of no area or an infinite one, refused later)
    // has no digits to round to: it stays as it is.
    std::optional<Real> rounded = Real::read(value.decimal(digits), bits);
    return rounded ? *std::move(rounded) : value.withBits(bits);
}

int significantDigits(std::string_view text) {
    const std::string_view number = numberPrefix(text);
    const std::string_view mantissa = number.substr(0, number.find_first_of("eE"));
    int digits = 0, zerosAfterLast = 0;
    for (const char c : mantissa) {
        if (c < '0' || c > '9') continue;
        if (c == '0') {
            if (digits > 0) ++zerosAfterLast;
            continue;
        }
        digits += zerosAfterLast + 1;
        zerosAfterLast = 0;
    }
    return digits;
}

Real readDeepNumber(std::string_view text, long bits) {
    const std::string_view number = numberPrefix(text);
    // About 3.33 bits a significant digit, a few more so that every digit typed counts, and
    // the bits of the whole part of a large number: the same number in other words ("0.30",
    // "3e-1") is read to the same precision, and so is the same value.
    const std::optional<Real> size = Real::read(number, 64);
    const long whole = size ? std::max(0L, size->exponent()) : 0;
    const long needed = bitsForDigits(significantDigits(number)) + whole;
    // Digits beyond what the deepest view resolves change no pixel: a text of thousands
    // of digits is read to kMaxReadBits.
    const long precision = std::max(bits, std::min(needed, kMaxReadBits));
    std::optional<Real> value = Real::read(number, precision);
    if (!value || !(std::fabs(value->toDouble()) <= DBL_MAX)) return Real(precision);
    return *std::move(value);
}

Real readCentreOfView(std::string_view text, double width, double height, double xmax,
                      double ymax) {
    const Real digits = readDeepNumber(text, Real::kMinBits);
    return readDeepNumber(text, bitsForZoom(width, height, xmax, ymax, digits));
}

int centreTextDigits(const Real& centre, double step, int typed) {
    // Never more digits than the value holds (a text of thousands of digits is read to
    // fewer bits than it has).
    return std::max(centreDigits(centre, step), std::min(typed, heldDigits(centre)));
}

Real typedCentre(std::string_view text, double width, double height, double xmax, double ymax) {
    const Real read = readCentreOfView(text, width, height, xmax, ymax);
    const double step = std::min(std::fabs(width / xmax), std::fabs(height / ymax));
    return roundedToDigits(read, centreTextDigits(read, step, significantDigits(text)));
}

long bitsForWidth(const Real& width, double pixels) {
    // As the double form's branch for widths near the smallest double: ilogb is exponent() - 1.
    if (width.isZero() || !(pixels >= 1)) return Real::kMinBits;
    return std::max<long>(Real::kMinBits,
                          std::ilogb(pixels) - (width.exponent() - 1) + 2 + kWidthMarginBits);
}

std::optional<Real> readWideNumber(std::string_view text) {
    const std::string_view number = numberPrefix(text);
    const long bits = std::min(kMaxReadBits, bitsForDigits(significantDigits(number)));
    return Real::read(number, std::max(Real::kMinBits, bits));
}

long bitsForZoom(const Real& width, const Real& height, double xmax, double ymax,
                 const Real& from) {
    const long whole = std::max(0L, from.exponent());
    return std::max({bitsForWidth(width, xmax) + whole, bitsForWidth(height, ymax) + whole,
                     from.bits()});
}

namespace {

Real magnitude(const Real& value) { return value < Real(0.0, 64) ? -value : value; }

}  // namespace

DeepBounds centredBounds(const Real& xcenter, const Real& ycenter, const Real& halfWidth,
                         const Real& halfHeight, double xmax, double ymax) {
    const Real& larger = xcenter.exponent() >= ycenter.exponent() ? xcenter : ycenter;
    const long bits = std::max({bitsForZoom(halfWidth * 2.0, halfHeight * 2.0, xmax, ymax, larger),
                                xcenter.bits(), ycenter.bits()});
    const Real xc = xcenter.withBits(bits), yc = ycenter.withBits(bits);
    return {xc - halfWidth, xc + halfWidth, yc - halfHeight, yc + halfHeight, true};
}

Real readCentreOfView(std::string_view text, const Real& width, const Real& height, double xmax,
                      double ymax) {
    const Real digits = readDeepNumber(text, Real::kMinBits);
    return readDeepNumber(text, bitsForZoom(width, height, xmax, ymax, digits));
}

int centreTextDigits(const Real& centre, const Real& step, int typed) {
    return std::max(centreDigits(centre, step), std::min(typed, heldDigits(centre)));
}

Real typedCentre(std::string_view text, const Real& width, const Real& height, double xmax,
                 double ymax) {
    const Real read = readCentreOfView(text, width, height, xmax, ymax);
    return roundedToDigits(
        read, centreTextDigits(read, finestStep(width, height, xmax, ymax), significantDigits(text)));
}

Real finestStep(const Real& width, const Real& height, double xmax, double ymax) {
    const Real stepX = magnitude(width / xmax), stepY = magnitude(height / ymax);
    return stepY < stepX ? stepY : stepX;
}

}  // namespace quorvane::deep
