#pragma once
// Names for the cases of a parameterised test, made from the case's own description, so
// that each case is a CTest case of its own whose name says what failed.
#include <string>
#include <string_view>

namespace quorvane::testing {

// `description` as a test name: letters and digits kept, a minus sign before a digit
// spelled "minus", anything else a single underscore ("-1 by double-click" gives
// "minus_1_by_double_click").
std::string caseName(std::string_view description);

// The same, after the case's number in its table, for descriptions that may repeat once
// reduced to letters and digits.
std::string numberedCaseName(size_t number, std::string_view description);

}  // namespace quorvane::testing
