// Test names from case descriptions: GoogleTest takes only letters, digits and underscores.
#include "support/case_names.h"

#include <cctype>

namespace quorvane::testing {

std::string caseName(std::string_view description) {
    std::string name;
    // Adds no underscore at the start or after another, so runs of punctuation collapse into one:
    // "a -5, b" becomes "a_minus_5_b".
    const auto separate = [&name] {
        if (!name.empty() && name.back() != '_') name += '_';
    };
    for (size_t i = 0; i < description.size(); ++i) {
        // isalnum is undefined for negative values, which a plain char can hold.
        const auto c = static_cast<unsigned char>(description[i]);
        if (std::isalnum(c)) {
            name += static_cast<char>(c);
        } else if (c == '-' && i + 1 < description.size() &&
                   std::isdigit(static_cast<unsigned char>(description[i + 1]))) {
            separate();
            name += "minus_";
        } else {
            separate();
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "empty" : name;
}

// Distinct numbers keep names apart when descriptions reduce to the same text, as "1.5" and "1,5"
// both do to "1_5".
std::string numberedCaseName(size_t number, std::string_view description) {
    return std::to_string(number) + "_" + caseName(description);
}

}  // namespace quorvane::testing
