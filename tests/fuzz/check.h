#pragma once
// What the fuzz targets use to report a broken property: the message, then an abort,
// which libFuzzer records as a crash together with the input that caused it.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvane::fuzz {

[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

inline void require(bool holds, const std::string& what) {
    if (!holds) broken(what);
}

// A double with every digit it has, for the message.
inline std::string exactly(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace quorvane::fuzz
