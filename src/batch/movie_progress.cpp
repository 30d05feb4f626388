// The movie's progress report on standard error.
#include "batch/movie_progress.h"

#include "batch/poster_progress.h"

namespace quorvane::batch {
namespace {

// Only the terminal branch of update uses this pause; plain lines are paced by passedStep instead.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Whether `done` of `total` has passed the next multiple of 5 % (moving it on if so).
bool passedStep(int64_t done, int64_t total, int& step) {
    // `step` is the next multiple still to report, so several passed at once give a single true.
    // With total 40, done 7 and step 1, 140 reaches 40, 80 and 120 but not 160, which leaves step
    // at 4. A total of 0 passes nothing, and after 100 % step stays at 21.
    bool passed = false;
    while (total > 0 && step <= 20 && done * 20 >= int64_t{step} * total) {
        ++step;
        passed = true;
    }
    return passed;
}

}  // namespace

std::string MovieProgressReport::line(const movie::MovieProgress& p) const {
    const auto now = Clock::now();
    std::string text = "keyframes " + std::to_string(p.keyframesDone) + " of " + std::to_string(p.keyframeCount);
    if (p.frameCount > 0)
        text += ", frames " + std::to_string(p.framesDone) + " of " + std::to_string(p.frameCount);
    // The rate comes from framesStart_, so the time spent on keyframes does not stretch it: 50 of
    // 200 frames in 10 s leaves 0.2 s times 150, or 30 s.
    if (p.framesDone > 0) {
        const double seconds = std::chrono::duration<double>(now - framesStart_).count();
        if (seconds > 0 && p.framesDone < p.frameCount)
            text += ", " + progressDuration(seconds / p.framesDone * (p.frameCount - p.framesDone)) + " left";
    } else if (p.keyframesDone < p.keyframeCount) {
        // The keyframes' time so far, the one in progress counted by its rows.
        const double done = p.keyframesDone + (p.rowCount > 0 ? static_cast<double>(p.rowsDone) / p.rowCount : 0);
        // With 2 of 10 keyframes done and half the rows of the next, done is 2.5; after 50 s that
        // gives 20 s each and 150 s left.
        const double seconds = std::chrono::duration<double>(now - start_).count();
        if (done > 0)
            text += ", " + progressDuration(seconds / done * (p.keyframeCount - done)) + " left for the keyframes";
    }
    return text;
}

void MovieProgressReport::update(const movie::MovieProgress& progress) {
    if (progress.framesDone > 0 && !framesStarted_) {
        framesStarted_ = true;
        framesStart_ = Clock::now();
    }
    // The final state is drawn even inside the redraw interval, or the bar could stop short of its
    // end.
    const bool last = progress.keyframesDone == progress.keyframeCount && progress.framesDone == progress.frameCount;
    if (terminal_) {
        const auto now = Clock::now();
        if (!last && now - lastDrawn_ < kRedrawInterval) return;
        lastDrawn_ = now;
        const bool framing = progress.frameCount > 0 && progress.keyframesDone == progress.keyframeCount;
        const std::string bar = framing ? progressBar(progress.framesDone, progress.frameCount)
                                        : progressBar(progress.keyframesDone, progress.keyframeCount);
        // The carriage return goes back over the old line, and the escape sequence erases what a
        // longer one left behind.
        std::fprintf(out_, "\r%s %s\033[K", bar.c_str(), line(progress).c_str());
        std::fflush(out_);
        drawn_ = true;
        return;
    }
    // In the middle of a keyframe passedStep is not called, so the step stays pending until an
    // update with no rows done.
    const bool keyframeStep = progress.rowsDone == 0 &&
                              passedStep(progress.keyframesDone, progress.keyframeCount, keyframeStep_);
    // Kept as its own statement: inside the || below, a keyframe step would keep the frame counter
    // from moving on.
    const bool frameStep = passedStep(progress.framesDone, progress.frameCount, frameStep_);
    if (keyframeStep || frameStep) std::fprintf(out_, "%s\n", line(progress).c_str());
}

void MovieProgressReport::finish() {
    if (drawn_) std::fprintf(out_, "\n");
    drawn_ = false;
}

}  // namespace quorvane::batch
