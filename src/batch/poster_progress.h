#pragma once
// The progress of a poster on standard error: a bar redrawn in place, with rows per second
// and the time left, when standard error is a terminal; else a plain line every 5 %.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/pass_progress.h"

namespace quorvane::batch {

using quorvane::progressDuration;

// A bar of 30 places, "[###....]", filled by done / total.
std::string progressBar(int64_t done, int64_t total);

class PosterProgress {
public:
    // A poster of `totalRows` rows, counted `passes` times (the last pass writes them).
    PosterProgress(std::FILE* out, bool terminal, int totalRows, int passes = 1);
    // The rows written so far, in the last pass.
    void update(int rowsWritten);
    // The rows of pass `pass` (from 1) done so far.
    void update(int pass, int rows);
    // Ends the bar's line, when one was drawn.
    void finish();

private:
    std::FILE* out_;
    bool terminal_;
    int total_;
    int passes_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_{};
    int nextStep_ = 1;  // next multiple of 5 % to report in plain lines
    bool drawn_ = false;
};

}  // namespace quorvane::batch
