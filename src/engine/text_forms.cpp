/*
 * Converts numbers to text and text to numbers, with "." as the decimal point under every locale.
 * Writing of doubles and floats ends in formatGeneral, and the callers differ in how many
 * significant digits they ask for. Reading runs in two steps: numberPrefixLength decides which
 * characters form a number, then strtod_l converts them. That scan keeps out forms strtod_l would
 * accept by itself, such as "inf", "nan" and hexadecimal. The one shared state is the "C" locale
 * handle, created on first use.
 */
#include "engine/text_forms.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace quorvane {
namespace {

locale_t cLocale();

// The largest double, 1.7976931348623157e+308, becomes 1.79769313486232e+308 in 15 digits, which
// overflows when read; this is what the read-back test catches. Replacing every comma is harmless
// because %g without a flag writes no thousands separators.
std::string formatGeneral(double value, int significantDigits) {
    if (value == 0) return "0";  // also a negative zero
    char out[64];
    std::snprintf(out, sizeof out, "%.*g", significantDigits, value);
    // The few largest doubles round up, in 15 digits, past the largest double, and such a
    // text reads as no number. They are written with the 17 digits that read back exactly.
    if (std::isfinite(value) && !std::isfinite(strtod_l(out, nullptr, cLocale())))
        std::snprintf(out, sizeof out, "%.17g", value);
    // snprintf follows the process locale for the separator; the program always shows ".".
    for (char* c = out; *c; ++c)
        if (*c == ',') *c = '.';
    return out;
}

template <typename Number>
std::string signedOf(Number value) {
    std::string text = digits(value);
    return (value < 0) ? text : " " + text;
}

locale_t cLocale() {
    // Created once, even with several threads calling, and kept for the whole run, so callers must
    // not free it.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of `text` that is a decimal number.
size_t numberPrefixLength(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t mantissaDigits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++mantissaDigits;
    if (i < text.size() && text[i] == '.') {
        size_t afterPoint = i + 1;
        size_t fractionDigits = 0;
        while (afterPoint < text.size() && isDigit(text[afterPoint])) ++afterPoint, ++fractionDigits;
        // A point needs a digit on at least one side: "5." and ".5" are taken whole, "." and "-."
        // hold no number.
        if (mantissaDigits + fractionDigits > 0) {
            i = afterPoint;
            mantissaDigits += fractionDigits;
        }
    }
    if (mantissaDigits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (e < text.size() && (text[e] == '-' || text[e] == '+')) ++e;
        size_t exponentDigits = 0;
        while (e < text.size() && isDigit(text[e])) ++e, ++exponentDigits;
        // Without a digit the exponent is left out of the number: "1e+" has length 1 and reads as
        // 1.
        if (exponentDigits > 0) i = e;
    }
    return i;
}

}  // namespace

std::string digits(double value) { return formatGeneral(value, 15); }
// Seven digits hide the error that widening exposes: 0.1f shows as 0.1, not 0.100000001490116.
std::string digits(float value) { return formatGeneral(static_cast<double>(value), 7); }
std::string digits(int16_t value) { return std::to_string(value); }

std::string exactDigits(double value) {
    // 0.1 reads back at 15 digits; 0.30000000000000004 fails at 15 and 16 and needs the 17 that
    // identify every double.
    for (const int significant : {15, 16}) {
        std::string text = formatGeneral(value, significant);
        if (strtod_l(text.c_str(), nullptr, cLocale()) == value) return text;
    }
    return formatGeneral(value, 17);
}

std::string signedText(double value) { return signedOf(value); }
std::string signedText(float value) { return signedOf(value); }
std::string signedText(int16_t value) { return signedOf(value); }

NumberReading readNumberChecked(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    const std::string number(text.substr(start, numberPrefixLength(text.substr(start))));
    if (number.empty()) return {0, NumberReading::NoNumber};
    const double value = strtod_l(number.c_str(), nullptr, cLocale());
    // "1e999" overflows and is reported with value 0, while "1e-999" underflows to a finite value
    // and still counts as a number.
    if (!std::isfinite(value)) return {0, NumberReading::BeyondRange};
    return {value, NumberReading::Number};
}

double readNumber(std::string_view text) { return readNumberChecked(text).value; }

std::optional<double> wholeNumber(std::string_view text) {
    if (text.empty() || numberPrefixLength(text) != text.size()) return std::nullopt;
    return strtod_l(std::string(text).c_str(), nullptr, cLocale());
}

std::string_view numberAmidBlanks(std::string_view text) {
    const std::string_view number = numberPrefix(text);
    // The prefix is a view into the same text, so the pointer difference is its offset: in "  0.3
    // " it starts at 2 and ends at 5.
    const size_t end = static_cast<size_t>(number.data() - text.data()) + number.size();
    if (number.empty() || text.find_first_not_of(' ', end) != std::string_view::npos) return {};
    return number;
}

std::string_view numberPrefix(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start, numberPrefixLength(text.substr(start)));
}

std::string withoutLeadingBlanks(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return std::string(text.substr(start));
}

// Relies on the default rounding mode: 2.5 gives 2, 3.5 gives 4.
double roundHalfEven(double value) { return std::nearbyint(value); }

}  // namespace quorvane
