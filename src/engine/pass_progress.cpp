/*
 * Turns a row and pass count into the text of a progress line. Everything rests on done() and
 * total(), which count rows over all passes, so percentage, rate and time left agree across
 * passes.
 */
#include "engine/pass_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvane {

int64_t PassProgress::done() const {
    // Earlier passes count in full: pass 2 of 2 with 2960 of 8000 rows gives 10960. The cast
    // widens before multiplying, so large products do not overflow int.
    return static_cast<int64_t>(std::max(0, pass - 1)) * rowsPerPass + rows;
}

int64_t PassProgress::total() const { return static_cast<int64_t>(passes) * rowsPerPass; }

int PassProgress::percent() const {
    // Division truncates, so 100 appears only once done reaches total.
    return total() > 0 ? static_cast<int>(100 * done() / total()) : 0;
}

std::optional<double> secondsLeft(const PassProgress& progress, double seconds) {
    const int64_t done = progress.done();
    // The negated test also turns away NaN.
    if (done <= 0 || !(seconds > 0)) return std::nullopt;
    return seconds / static_cast<double>(done) * static_cast<double>(progress.total() - done);
}

std::string progressDuration(double seconds) {
    // Rounding comes before splitting, so 59.6 gives 1:00, not 0:60.
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string progressText(const PassProgress& progress, double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(progress.done()) / seconds : 0;
    const std::string pass = progress.passes > 1 ? "pass " + std::to_string(progress.pass) + " of " +
                                                       std::to_string(progress.passes) + ": "
                                                 : std::string();
    std::string text = std::to_string(progress.percent()) + " % (" + pass + std::to_string(progress.rows) +
                       " of " + std::to_string(progress.rowsPerPass) + " rows), " +
                       std::to_string(static_cast<long>(std::lround(rate))) + " rows/s";
    const std::optional<double> left = secondsLeft(progress, seconds);
    if (left && progress.done() < progress.total()) text += ", " + progressDuration(*left) + " left";
    return text;
}

}  // namespace quorvane
