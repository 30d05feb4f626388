// The explorer's gestures (the wheel, a drag, back and forward) and the late Stop. Each
// gesture is a sequence of the panel's and the display's own handlers, the same that a
// user typing and clicking by hand runs, so that it leaves exactly the history, the texts
// and the files those actions leave.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/refusal.h"
#include "engine/text_forms.h"
#include "ui/program.h"

namespace quorvane {
namespace {

// Zooms joined during a render are counted up to this many either way: far beyond
// it every amplification is out of the range any render draws anyway.
constexpr long long kMostJoinedNotches = 1 << 20;

// A Stop clicked this soon after the render ended was meant for the render.
constexpr double kLateStopSeconds = 0.5;

std::string powerOfTwo(int notches) { return "2^" + std::to_string(notches); }

// The amplification 2^notches times the current picture's, as a double: infinite beyond
// the doubles' range.
double zoomedAmplification(const Amplification& current, int notches) {
    if (current.wide()) return scaledAmplification(current, notches).toDouble();
    return std::ldexp(current.value(), notches);
}

// The text of that amplification: its plain text form; past the doubles' range (only deep
// precision goes there) the deep text that names it, with as many digits.
std::string zoomedAmplificationText(const Amplification& current, int notches) {
    const double zoomed = zoomedAmplification(current, notches);
    if (std::isfinite(zoomed)) return plainText(zoomed);
    const Amplification named = Amplification::named(scaledAmplification(current, notches), 15);
    return named.wide() ? named.wideText() : plainText(named.value());
}

std::string amplificationWords(const Amplification& a) {
    return a.wide() ? a.wideText() : digits(a.value());
}

// Why the zoom gives no amplification a render can take, a whole sentence, or nothing.
// Deep precision draws amplifications beyond the doubles' range, double precision none.
std::optional<Refusal> zoomRefusal(const Amplification& current, int notches, bool deep) {
    const double value = current.value();
    if (!((std::isfinite(value) || current.wide()) && value > 0))
        return Refusal{"Zoom refused: the current picture's amplification is " + amplificationWords(current) +
                       ", which no zoom by a factor turns into one to draw; type an amplification instead."};
    const double amplification = zoomedAmplification(current, notches);
    if (!((std::isfinite(amplification) || deep) && amplification > 0))
        return Refusal{"Zoom by " + powerOfTwo(notches) + " refused: the amplification " +
                       amplificationWords(current) + " times " + powerOfTwo(notches) +
                       " is beyond the range of numbers the program can draw."};
    return std::nullopt;
}

}  // namespace

void Program::wheel(float x, float y, int notches) {
    if (ending_ || notches == 0) return;
    if (renderDepth_ > 0) {
        joinZoom(notches);
        pendingAtPoint_ = true;
        pendingX_ = x;
        pendingY_ = y;
        return;
    }
    if (std::optional<Refusal> refusal = zoomRefusal(state_.curampl, notches, deepPrecision_)) {
        message(refusal->reason);
        return;
    }
    if (notches > 0) Form_MouseDown(1, 0, x, y);
    zoomByPowerOfTwo(notches);
}

void Program::zoomAroundCentre(int notches) {
    if (ending_ || notches == 0) return;
    if (renderDepth_ > 0) {
        joinZoom(notches);
        return;
    }
    zoomByPowerOfTwo(notches);
}

void Program::joinZoom(int notches) {
    pendingNotches_ = std::clamp(pendingNotches_ + notches, -kMostJoinedNotches, kMostJoinedNotches);
    state_.stopflag = 1;  // the render stops after its row; the zoom follows it
}

void Program::zoomByPowerOfTwo(int notches) {
    if (std::optional<Refusal> refusal = zoomRefusal(state_.curampl, notches, deepPrecision_)) {
        message(refusal->reason);
        return;
    }
    typeText(Box::TAmpl, zoomedAmplificationText(state_.curampl, notches));
    Command_Start_Click();
}

// Runs once the outermost render has ended. A zoom it starts may itself be stopped by
// more notches: the loop takes them in turn, so that renders do not nest ever deeper.
void Program::zoomJoinedNotches() {
    if (zoomingJoinedNotches_) return;
    zoomingJoinedNotches_ = true;
    while (pendingNotches_ != 0 && !ending_) {
        const int notches = static_cast<int>(std::exchange(pendingNotches_, 0));
        if (std::exchange(pendingAtPoint_, false))
            wheel(pendingX_, pendingY_, notches);
        else
            zoomAroundCentre(notches);
    }
    zoomingJoinedNotches_ = false;
}

void Program::drag(float x1, float y1, float x2, float y2) {
    Form_MouseDown(1, 0, x1, y1);
    Form_MouseDown(1, 0, x2, y2);
}

void Program::goBack() { stepThroughHistory(-1); }
void Program::goForward() { stepThroughHistory(+1); }

void Program::stepThroughHistory(int step) {
    if (ending_) return;
    const double current = roundHalfEven(state_.picture);
    const double highest = state_.maxpicture;
    // From a number beyond the history, back goes to its highest picture; from one below
    // it, forward to its first.
    const double target = step < 0 ? std::min(current, highest + 1) - 1 : std::max(current, -1.0) + 1;
    if (target < 0) {
        message("Back: picture 0 is the first picture; there is none before it.");
        return;
    }
    if (target > highest) {
        message("Forward: picture " + digits(state_.maxpicture) +
                " is the highest picture stored; there is none after it.");
        return;
    }
    typeText(Box::Tpicture, plainText(static_cast<int16_t>(target)));
    Command_Start_Click();
}

bool Program::isLateStop() {
    const std::optional<double> now = platform_.reactionSeconds();
    return now && stopEndedAt_ && *now >= *stopEndedAt_ && *now - *stopEndedAt_ < kLateStopSeconds;
}

}  // namespace quorvane
