#pragma once
// The progress of a poster on standard error: a bar redrawn in place, with rows per second
// and the time left, when standard error is a terminal; else a plain line every 5 %.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvane::batch {

// A time as M:SS, or H:MM:SS from an hour on.
std::string progressDuration(double seconds);

// A bar of 30 places, "[###....]", filled by done / total.
std::string progressBar(int64_t done, int64_t total);

class PosterProgress {
public:
    PosterProgress(std::FILE* out, bool terminal, int totalRows);
    // The rows written so far.
    void update(int rowsWritten);
    // Ends the bar's line, when one was drawn.
    void finish();

private:
    std::string line(int rowsWritten, double seconds) const;

    std::FILE* out_;
    bool terminal_;
    int total_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_{};
    int nextStep_ = 1;  // next multiple of 5 % to report in plain lines
    bool drawn_ = false;
};

}  // namespace quorvane::batch
