#pragma once
// How far a piece of work that goes over the same rows in one or more passes has come (a
// deep poster counts every row once to find its lowest count, then again to write it), and
// how long the rest takes at the pace so far. Shared by the terminal's progress line and the
// desktop's progress dialog.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct PassProgress {
    int passes = 1;       // passes over the rows
    int rowsPerPass = 0;
    int pass = 1;         // the pass under way, from 1
    int rows = 0;         // rows of that pass done

    // Rows of all passes done, and to do in all.
    int64_t done() const;
    int64_t total() const;
    // Whole percent of all the work done.
    int percent() const;
};

// The time left at the pace of `seconds` for the work done so far; none before any is done.
std::optional<double> secondsLeft(const PassProgress& progress, double seconds);

// A time as M:SS, or H:MM:SS from an hour on.
std::string progressDuration(double seconds);

// "37 % (2960 of 8000 rows), 123 rows/s, 1:23 left"; of a work of two passes
// "37 % (pass 1 of 2: 2960 of 8000 rows), 123 rows/s, 1:23 left". The rate counts the rows
// of every pass.
std::string progressText(const PassProgress& progress, double seconds);

}  // namespace quorvane
