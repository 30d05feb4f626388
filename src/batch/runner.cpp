/*
 * Plays a parsed script against the program while serving as the platform the program calls back.
 * Immediate actions run in script order, and delayed ones wait in queue_ until enough rows are
 * drawn. A render started by an action reports its rows through rowDrawn and reaches the queue
 * through pumpEvents, so queued actions run inside that render. Once endProgram sets ended_, both
 * the script loop and the pump stop.
 */
#include "batch/runner.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <limits>
#include <ostream>

#include "export/bitmap.h"

namespace quorvane::batch {

// program_ is declared ahead of queue_, rowsDrawn_ and ended_, so a callback made while it is
// being constructed would find those members not yet initialised.
Runner::Runner(std::ostream& out, std::ostream& err, const PipelineOptions& pipeline)
    : out_(out), err_(err), program_(*this, pipeline) {}

int Runner::run(const std::vector<Action>& actions) {
    program_.Form_Load();
    for (const Action& action : actions) {
        if (ended_) break;
        // The wait counts from the rows drawn when the script reaches the action: 50 rows asked
        // for after 300 drawn come due at 350.
        if (action.delayRows)
            queue_.push_back({dueAfter(*action.delayRows), action});
        else
            perform(action);
    }
    if (!ended_) reportNeverDue();
    out_.flush();
    return 0;
}

// The row count at which an action waiting `rows` more rows comes due. A count too large
// to be reached stays at the largest value instead of overflowing.
long long Runner::dueAfter(long long rows) const {
    // The room left is found by subtraction, as adding first could overflow.
    return rows > std::numeric_limits<long long>::max() - rowsDrawn_
               ? std::numeric_limits<long long>::max()
               : rowsDrawn_ + rows;
}

void Runner::perform(const Action& action) {
    switch (action.kind) {
        case ActionKind::Type: program_.typeText(action.box, action.text); break;
        case ActionKind::Press: program_.Form_MouseDown(1, 0, action.x, action.y); break;
        case ActionKind::DblClick:
            // The press comes first because Form_DblClick takes no position of its own.
            program_.Form_MouseDown(1, 0, action.x, action.y);
            program_.Form_DblClick();
            break;
        case ActionKind::Click:
            if (action.button == Caption::Command_Start) program_.Command_Start_Click();
            if (action.button == Caption::Command_End) program_.Command_End_Click();
            if (action.button == Caption::LFIO) program_.LFIO_Click();
            if (action.button == Caption::LDeep) program_.LDeep_Click();
            break;
        case ActionKind::Wheel: program_.wheel(action.x, action.y, action.notches); break;
        case ActionKind::Drag: program_.drag(action.x, action.y, action.x2, action.y2); break;
        case ActionKind::Back: program_.goBack(); break;
        case ActionKind::Forward: program_.goForward(); break;
        case ActionKind::Show: show(); break;
        case ActionKind::Snapshot:
            // A failed snapshot is reported and the script goes on.
            if (std::string error = writeBitmap(program_.surface(), action.text); !error.empty())
                showMessage(error);
            break;
    }
}

void Runner::show() {
    // Cleared so that an older error is not taken for the reason a write below fails.
    errno = 0;
    for (int i = 0; i < kBoxCount; ++i) {
        const auto box = static_cast<Box>(i);
        out_ << Program::boxName(box) << '=' << program_.boxText(box) << '\n';
    }
    for (Caption c : {Caption::Command_Start, Caption::Command_End, Caption::LFIO, Caption::LDeep})
        out_ << Program::captionName(c) << '=' << program_.caption(c) << '\n';
    out_.flush();
    // Only the first failure is kept, with EIO standing in when the system gave no reason.
    if (!out_ && outputError_ == 0) outputError_ = errno != 0 ? errno : EIO;
}

// Only the pump at the start of a row runs queued actions. Those due now are taken out
// together and run in script order, so a render one of them starts does not run the rest.
void Runner::pumpEvents(PumpPoint point) {
    if (point != PumpPoint::RowStart || ended_) return;
    // An action can start a render that calls this method again; moving the due ones out first
    // means that inner call cannot run them twice or disturb this loop over queue_.
    std::vector<Action> due;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->dueAtRows <= rowsDrawn_) {
            due.push_back(std::move(it->action));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    for (const Action& action : due) {
        // Actions skipped here have already left queue_, so reportNeverDue does not list them.
        if (program_.ending()) break;
        perform(action);
    }
}

void Runner::reportNeverDue() {
    for (const Queued& queued : queue_)
        err_ << "line " << queued.action.line << ": " << queued.action.source
             << ": never ran: no render drew the rows it waited for\n";
}

float Runner::secondsSinceMidnight() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const double fraction =
        std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(seconds)).count();
    // Local time 13:30:15.25 gives 48615.25; late in the day a float holds this in steps of 1/128
    // s.
    return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction);
}

void Runner::showMessage(const std::string& text) { err_ << text << '\n'; }

}  // namespace quorvane::batch
