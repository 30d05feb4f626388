// The text forms of any double, single precision and 16-bit value: the number reading
// reads what either form writes back to the value shown, to the precision of its digits;
// reading, writing and reading again gives the same value; whole numbers come back
// exactly; the signed form is the plain one with a blank before a value that is not
// negative.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "check.h"
#include "engine/text_forms.h"

using quorvane::plainText;
using quorvane::readNumber;
using quorvane::signedText;
using quorvane::fuzz::exactly;
using quorvane::fuzz::require;

namespace {

template <typename Number>
void checkForms(Number value, double relativePrecision, double largestExactWhole) {
    const std::string plain = plainText(value);
    const std::string sign = signedText(value);
    const std::string what = exactly(static_cast<double>(value)) + " shown as \"" + plain + "\"";
    require(sign == (value < 0 ? plain : " " + plain), what + " has the signed form \"" + sign + "\"");
    const double read = readNumber(plain);
    require(readNumber(sign) == read, what + ": its signed form reads otherwise");
    require(readNumber(plainText(read)) == read, what + " reads as " + exactly(read) +
                                                     ", which does not read back to itself");
    if (!std::isfinite(static_cast<double>(value))) return;
    const double v = static_cast<double>(value);
    require(std::fabs(read - v) <= relativePrecision * std::fabs(v),
            what + " reads back as " + exactly(read));
    if (v == std::floor(v) && std::fabs(v) <= largestExactWhole)
        require(read == v, what + ": a whole number that reads back as " + exactly(read));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 15 digits show a double to 5e-15 of its value, and reading them back is off by at
    // most as much again; 7 digits show a single precision value to 5e-7.
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        checkForms(value, 1e-14, 1e15);
    }
    if (size >= sizeof(float)) {
        float value;
        std::memcpy(&value, data, sizeof value);
        checkForms(value, 1e-6, 1e7);
    }
    if (size >= sizeof(int16_t)) {
        int16_t value;
        std::memcpy(&value, data, sizeof value);
        checkForms(value, 0, 32768);
    }
    return 0;
}
