#pragma once
// How far a view is zoomed, relative to the base view. Within the doubles' range it is a
// double, exactly as the double render and every text form take it. A deep view may be
// zoomed past the largest double (1e600): such an amplification is held as the number its
// text names, read with every digit by the reading the deep poster uses, beside that text
// in the program's number form ("1e+600"). The text and the value always agree: whatever
// reads the text back (Start again, a picture's name, its view file, a poster) gets the same
// value, and so draws the same pixels.

#include <optional>
#include <string>
#include <string_view>

#include "engine/deep/real.h"

namespace quorvane {

class Amplification {
public:
    Amplification() = default;
    // Every double is an amplification, as it always was.
    Amplification(double value) : value_(value) {}

    // The number a text holds when it lies beyond the doubles' range (an optional sign,
    // digits, an exponent such as e600), with every digit; nothing for a text that holds no
    // number, one a double holds, or one beyond even what a deep value holds.
    static std::optional<Amplification> beyondDoubles(std::string_view text);
    // A computed amplification, named by its text of `digits` significant digits and held
    // as that text reads: a double where the text is within the doubles' range.
    static Amplification named(const deep::Real& value, int digits);

    // Whether the amplification is beyond the doubles' range.
    bool wide() const { return wide_.has_value(); }
    // The double; an infinity of its sign while it is beyond the doubles' range.
    double value() const { return value_; }
    // The amplification in deep precision: the wide value, or the double at `bits`.
    deep::Real real(long bits = deep::Real::kMinBits) const;
    // The wide amplification's text ("1e+600"); empty within the doubles' range.
    const std::string& wideText() const { return text_; }

    // The same double, or the same value beyond the doubles' range.
    friend bool operator==(const Amplification& a, const Amplification& b);

private:
    double value_ = 0;
    std::optional<deep::Real> wide_;
    std::string text_;
};

// Whether `a` is a larger amplification than `b` (a zoom past the current one starts a
// new picture); for two doubles, exactly a > b.
bool isAbove(const Amplification& a, const Amplification& b);

// `a` times 2^exponent, as a deep value (exact).
deep::Real scaledAmplification(const Amplification& a, long exponent);

// Half a base size divided by an amplification beyond the doubles' range: the half in
// double, then the quotient at the amplification's precision. Every deep view past the
// doubles' range, typed, clicked or a poster's, takes its half sizes from here.
deep::Real wideHalfSize(double size, const deep::Real& amplification);
// The same for a base size that is itself below the doubles' range (a deep entry 1 at
// 1e600): the half and the quotient at the finer of the two precisions, as every
// operation on reals rounds.
deep::Real wideHalfSize(const deep::Real& size, const deep::Real& amplification);

// Whether a deep zoom of a base size by an amplification takes its half sizes from
// wideHalfSize: beyond the doubles' range, and wherever half the size divided by the
// amplification in double is not a normal double (from about 1.04e308 on a base of 4.6),
// which holds it to a few bits or none. A base of no size stays in double: it has no view.
bool halvesInReals(double baseWidth, double baseHeight, const Amplification& a);

}  // namespace quorvane
