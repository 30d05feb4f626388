// The number reading on any bytes: it never fails and never gives an infinity or a
// not-a-number; it reads the longest number at the start of the text, after its blanks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "check.h"
#include "engine/text_forms.h"

using quorvane::readNumber;
using quorvane::fuzz::exactly;
using quorvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double value = readNumber(text);
    require(std::isfinite(value), "\"" + text + "\" reads as " + exactly(value));
    // Blanks before the number are skipped, and a letter after the text never becomes part
    // of the number it starts with.
    const double blank = readNumber(" " + text);
    require(blank == value, "a blank before \"" + text + "\" changes its reading to " + exactly(blank));
    const double letter = readNumber(text + "x");
    require(letter == value, "a letter after \"" + text + "\" changes its reading to " + exactly(letter));
    return 0;
}
