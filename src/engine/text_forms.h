#pragma once
// The passages between numbers and texts. Every number the program shows, and every
// text it reads as a number, goes through these, in the "C" locale whatever the user's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Digits of a value: "." as separator, whole numbers without a point, otherwise up to
// 15 significant digits for double and 7 for single precision, trailing zeros dropped.
std::string digits(double value);
std::string digits(float value);
std::string digits(int16_t value);
// The digits of a value as digits() writes them, with 16 or 17 significant digits where 15
// do not read back to exactly the value.
std::string exactDigits(double value);

// Plain form: the digits alone. Signed form: a blank before a value that is not negative.
template <typename Number>
std::string plainText(Number value) { return digits(value); }
std::string signedText(double value);
std::string signedText(float value);
std::string signedText(int16_t value);

// Reads the leading number of a text; a text holding none reads as 0. Never fails, never
// gives an infinity or not-a-number.
double readNumber(std::string_view text);

// The same reading, saying whether the text held a number and whether it was one the
// double range holds.
struct NumberReading {
    enum Kind { Number, NoNumber, BeyondRange };
    double value = 0;
    Kind kind = Number;
};
NumberReading readNumberChecked(std::string_view text);

// The value of a text that is wholly one number in the form readNumber takes, with nothing
// before or after it; nothing otherwise. Unlike readNumber it gives an infinity for a
// number beyond the double range, so that a caller can refuse it; an underflow gives the
// nearest double.
std::optional<double> wholeNumber(std::string_view text);
// The same with blanks allowed before and after the number (as a box's text shows one,
// " 0.3"): the number alone, without the blanks, or the empty view when the text is not
// one number so surrounded.
std::string_view numberAmidBlanks(std::string_view text);

// The number readNumber reads from a text: its longest decimal prefix once the leading
// blanks are skipped; empty when the text holds none.
std::string_view numberPrefix(std::string_view text);

// The text without the blanks at its start.
std::string withoutLeadingBlanks(std::string_view text);

// Nearest whole number, an exact half going to the even neighbour.
double roundHalfEven(double value);

}  // namespace quorvane
