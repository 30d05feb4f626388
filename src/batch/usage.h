#pragma once
// The synopsis of each command of quorvane-batch: the one text its usage lines, its
// messages about a bad command line and its --help are all built from.

#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvane::batch {

// Each synopsis ends in a line feed; a line that goes on is indented for the lead "usage: ".
inline constexpr std::string_view kScriptSynopsis = "quorvane-batch [SCRIPT]\n";
inline constexpr std::string_view kPosterSynopsis =
    "quorvane-batch poster --size WIDTHxHEIGHT (--from PICTURE | --centre X,Y --amplification A)\n"
    "                             [--precision double|deep] [--threads N] [--simd off|sse2|avx2|avx512]\n"
    "                             [--part K/N] FILE\n";
inline constexpr std::string_view kJoinSynopsis =
    "quorvane-batch join [--threads N] FILE\n"
    "       quorvane-batch join [--threads N] FILE.part-1-of-N ... FILE.part-N-of-N\n";

inline constexpr std::string_view kMovieSynopsis =
    "quorvane-batch movie (--to PICTURE | --centre X,Y --amplification A) [--size 1920x1080]\n"
    "                            [--fps 60] [--octave-seconds 1] [--hold-seconds 2]\n"
    "                            [--precision auto|double|deep] [--threads N] [--simd PATH]\n"
    "                            [--part K/N] OUT\n";

// "usage: " and the first synopsis, then each further one under it.
inline std::string usageOf(std::initializer_list<std::string_view> synopses) {
    std::string text;
    for (std::string_view synopsis : synopses) {
        text += text.empty() ? "usage: " : "       ";
        text += synopsis;
    }
    return text;
}

}  // namespace quorvane::batch
