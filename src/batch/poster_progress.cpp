// The poster's progress report on standard error.
#include "batch/poster_progress.h"

#include <algorithm>
#include <cmath>

namespace quorvane::batch {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

std::string progressBar(int64_t done, int64_t total) {
    // Rounds down, so the bar is full only when done reaches total: 7 of 20 gives 210 / 20, that
    // is 10 marks and 20 dots. `done` must lie between 0 and total, or one of the two lengths
    // would be negative.
    const int filled = total > 0 ? static_cast<int>(kBarWidth * done / total) : 0;
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
}

PosterProgress::PosterProgress(std::FILE* out, bool terminal, int totalRows, int passes)
    : out_(out), terminal_(terminal), total_(totalRows), passes_(std::max(1, passes)) {}

// Reports against the last pass, so the earlier passes count as complete.
void PosterProgress::update(int rowsWritten) { update(passes_, rowsWritten); }

void PosterProgress::update(int pass, int rows) {
    const PassProgress progress{passes_, total_, pass, rows};
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const int64_t done = progress.done(), all = progress.total();
    if (terminal_) {
        // The last row is drawn whatever the interval, so the bar ends full.
        if (done < all && now - lastDrawn_ < kRedrawInterval) return;
        lastDrawn_ = now;
        std::fprintf(out_, "\r%s %s\033[K", progressBar(done, all).c_str(),
                     progressText(progress, seconds).c_str());
        std::fflush(out_);
        drawn_ = true;
        return;
    }
    // One line for each multiple of 5 % passed (however many one row passes).
    bool passed = false;
    // With 4 rows in one pass, the first row gives 20 against multiples of 4: steps 1 to 5 pass,
    // nextStep_ becomes 6 and one line is printed.
    while (nextStep_ <= 20 && done * 20 >= static_cast<int64_t>(nextStep_) * all) {
        ++nextStep_;
        passed = true;
    }
    if (passed) std::fprintf(out_, "%s\n", progressText(progress, seconds).c_str());
}

void PosterProgress::finish() {
    // Clearing drawn_ keeps a second call from adding an empty line.
    if (drawn_) std::fprintf(out_, "\n");
    drawn_ = false;
}

}  // namespace quorvane::batch
