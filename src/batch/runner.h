#pragma once
// Runs a checked script against the program on a headless platform: virtual windows, the
// display surface in memory, an event pump that runs the script's queued actions.

#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/script.h"
#include "ui/platform.h"
#include "ui/program.h"

namespace quorvane::batch {

class Runner final : public Platform {
public:
    Runner(std::ostream& out, std::ostream& err,
           const PipelineOptions& pipeline = defaultPipelineOptions());

    // Loads the program, runs every action and returns the exit status.
    int run(const std::vector<Action>& actions);

    const Program& program() const { return program_; }
    // The system's reason (an errno) for the first `show` that could not be written, or 0.
    int outputError() const { return outputError_; }

    // Platform.
    void windowChanged(Window) override {}
    void textChanged(Box) override {}
    void captionChanged(Caption) override {}
    void pumpEvents(PumpPoint point) override;
    void rowDrawn() override { ++rowsDrawn_; }
    float secondsSinceMidnight() override;
    void showMessage(const std::string& text) override;
    void endProgram() override { ended_ = true; }

private:
    struct Queued {
        long long dueAtRows;
        Action action;
    };

    long long dueAfter(long long rows) const;
    void perform(const Action& action);
    void show();
    void reportNeverDue();

    std::ostream& out_;
    std::ostream& err_;
    Program program_;
    std::deque<Queued> queue_;  // in script order
    long long rowsDrawn_ = 0;
    bool ended_ = false;
    int outputError_ = 0;
};

}  // namespace quorvane::batch
