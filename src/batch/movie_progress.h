#pragma once
// The progress of a zoom movie on standard error, as the poster's: the keyframes done, the
// frames encoded and the time left, redrawn in place on a terminal, else a plain line for
// every 5 % of the keyframes and of the frames.

#include <chrono>
#include <cstdio>
#include <string>

#include "export/movie/movie_writer.h"

namespace quorvane::batch {

class MovieProgressReport {
public:
    MovieProgressReport(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
    void update(const movie::MovieProgress& progress);
    // Ends the bar's line, when one was drawn.
    void finish();

private:
    std::string line(const movie::MovieProgress& progress) const;

    using Clock = std::chrono::steady_clock;
    std::FILE* out_;
    bool terminal_;
    Clock::time_point start_ = Clock::now(), lastDrawn_{};
    Clock::time_point framesStart_{};
    bool framesStarted_ = false;
    int keyframeStep_ = 1, frameStep_ = 1;  // next multiples of 5 % to report in plain lines
    bool drawn_ = false;
};

}  // namespace quorvane::batch
