// The poster's progress report on standard error.
#include "batch/poster_progress.h"

#include <cmath>

namespace quorvane::batch {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

std::string progressDuration(double seconds) {
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string progressBar(int64_t done, int64_t total) {
    const int filled = total > 0 ? static_cast<int>(kBarWidth * done / total) : 0;
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
}

PosterProgress::PosterProgress(std::FILE* out, bool terminal, int totalRows)
    : out_(out), terminal_(terminal), total_(totalRows) {}

std::string PosterProgress::line(int rowsWritten, double seconds) const {
    const double rate = seconds > 0 ? rowsWritten / seconds : 0;
    const int percent = static_cast<int>(100.0 * rowsWritten / total_);
    std::string text = std::to_string(percent) + " % (" + std::to_string(rowsWritten) + " of " +
                       std::to_string(total_) + " rows), " +
                       std::to_string(static_cast<long>(std::lround(rate))) + " rows/s";
    if (rate > 0 && rowsWritten < total_)
        text += ", " + progressDuration((total_ - rowsWritten) / rate) + " left";
    return text;
}

void PosterProgress::update(int rowsWritten) {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (terminal_) {
        if (rowsWritten < total_ && now - lastDrawn_ < kRedrawInterval) return;
        lastDrawn_ = now;
        std::fprintf(out_, "\r%s %s\033[K", progressBar(rowsWritten, total_).c_str(),
                     line(rowsWritten, seconds).c_str());
        std::fflush(out_);
        drawn_ = true;
        return;
    }
    // One line for each multiple of 5 % passed (however many one row passes).
    bool passed = false;
    while (nextStep_ <= 20 && static_cast<int64_t>(rowsWritten) * 20 >= static_cast<int64_t>(nextStep_) * total_) {
        ++nextStep_;
        passed = true;
    }
    if (passed) std::fprintf(out_, "%s\n", line(rowsWritten, seconds).c_str());
}

void PosterProgress::finish() {
    if (drawn_) std::fprintf(out_, "\n");
    drawn_ = false;
}

}  // namespace quorvane::batch
