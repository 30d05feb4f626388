#include "engine/navigation.h"

#include <cmath>
#include <utility>

#include "engine/state.h"
#include "engine/text_forms.h"

namespace quorvane {

int entryIndex(double picture) { return static_cast<int>(roundHalfEven(picture)); }

namespace {

ViewEntry& entryOf(ProgramState& state, double picture) {
    return state.ViewTable[entryIndex(picture)];
}

void resetSelection(ProgramState& state) {
    state.xp1 = 0;
    state.xp2 = 1;
    state.yp1 = 0;
    state.yp2 = 1;
}

// Centres entry `picture` on the centre, with the base size divided by the amplification.
void writeZoomedEntry(ProgramState& state, double baseWidth, double baseHeight, double a) {
    ViewEntry& entry = entryOf(state, state.picture);
    entry.xstr = state.xcenter - (baseWidth / 2) / a;
    entry.xend = state.xcenter + (baseWidth / 2) / a;
    entry.ystr = state.ycenter - (baseHeight / 2) / a;
    entry.yend = state.ycenter + (baseHeight / 2) / a;
    entry.ampl = a;
    entry.amplSet = true;
}

std::string amplificationRefusal(double a) {
    if (a != 0) return {};
    return "Amplification 0 refused: a zoom divides the view by its amplification, "
           "so it must not be 0.";
}

std::string Methode1(ProgramState& state, double a) {
    if (std::string refusal = amplificationRefusal(a); !refusal.empty()) return refusal;
    const ViewEntry current = entryOf(state, state.picture);
    const double wx = current.xend - current.xstr;
    const double wy = current.yend - current.ystr;
    state.xp2 = 1;
    state.yp2 = 1;
    state.xcenter = current.xstr + wx * (state.xp1 / state.xp2);
    state.ycenter = current.ystr + wy * (state.yp1 / state.yp2);
    const ViewEntry& base = state.ViewTable[1];
    const double bw = base.xend - base.xstr;
    const double bh = base.yend - base.ystr;
    if (a > state.curampl) startNewPicture(state);
    writeZoomedEntry(state, bw, bh, a);
    resetSelection(state);
    return {};
}

std::string Methode2(ProgramState& state) {
    const double product = (state.xp2 - state.xp1) * (state.yp2 - state.yp1);
    if (!(product > 0))
        return "Selection refused: its corners must span a rectangle (the product of its "
               "sides is " + digits(product) + ").";
    const double p = state.picture;
    const ViewEntry current = entryOf(state, p);
    const double wx = current.xend - current.xstr;
    const double wy = current.yend - current.ystr;
    Square(state.xp1, state.xp2, state.yp1, state.yp2, state);
    // The last entry of the table is replaced when there is no next one.
    ViewEntry& next = entryOf(state, p + 1 > kLastPicture ? kLastPicture : p + 1);
    next.xend = current.xstr + state.xp2 * wx;
    next.xstr = current.xstr + state.xp1 * wx;
    next.yend = current.ystr + state.yp2 * wy;
    next.ystr = current.ystr + state.yp1 * wy;
    resetSelection(state);
    startNewPicture(state);
    const ViewEntry& reference = state.ViewTable[0];
    ViewEntry& drawn = entryOf(state, state.picture);
    const double area0 = (reference.xend - reference.xstr) * (reference.yend - reference.ystr);
    const double area = (drawn.xend - drawn.xstr) * (drawn.yend - drawn.ystr);
    if (!(area != 0))
        return "Selection refused: the view it zooms into has no area (that picture was "
               "never drawn).";
    state.curampl = std::floor(std::sqrt(area0 / area) + 0.5);
    drawn.ampl = state.curampl;
    drawn.amplSet = true;
    state.xcenter = (drawn.xend + drawn.xstr) / 2;
    state.ycenter = (drawn.yend + drawn.ystr) / 2;
    return {};
}

std::string ManualMethode3(ProgramState& state, double a) {
    if (std::string refusal = amplificationRefusal(a); !refusal.empty()) return refusal;
    const ViewEntry& base = state.ViewTable[0];
    const double bw = base.xend - base.xstr;
    const double bh = base.yend - base.ystr;
    if (state.lastpicture > 0 && a > state.curampl) startNewPicture(state);
    writeZoomedEntry(state, bw, bh, a);
    return {};
}

int16_t asPictureNumber(double picture) { return static_cast<int16_t>(roundHalfEven(picture)); }

// Applies the method the selection asks for: one point, two corners, or none.
std::string computeView(ProgramState& state, double amplification) {
    if (state.xp1 != 0)
        return state.xp2 == 1 ? Methode1(state, amplification) : Methode2(state);
    return ManualMethode3(state, amplification);
}

// A view whose step from one pixel to the next is not a finite number cannot be drawn.
std::string stepRefusal(const ProgramState& state) {
    const ViewEntry& view = state.ViewTable[entryIndex(state.picture)];
    const double dx = (view.xend - view.xstr) / state.xmax;
    const double dy = (view.yend - view.ystr) / state.ymax;
    if (std::isfinite(dx) && std::isfinite(dy)) return {};
    return "View refused: its step from one pixel to the next is not a finite number "
           "(x " + digits(view.xstr) + " to " + digits(view.xend) + ", y " +
           digits(view.ystr) + " to " + digits(view.yend) + ").";
}

}  // namespace

std::string amplificationText(const ViewEntry& entry) {
    return entry.amplSet ? plainText(entry.ampl) : std::string();
}

void startNewPicture(ProgramState& state) {
    if (state.picture + 1 > kLastPicture) {
        state.picture = kLastPicture;
        return;
    }
    if (state.picture == state.maxpicture) ++state.maxpicture;
    state.picture = state.picture + 1;
}

void Square(double& x1, double& x2, double& y1, double& y2, const ProgramState& state) {
    const double lx = x2 - x1;
    const double ly = y2 - y1;
    const double a = lx * ly;
    const double w = std::sqrt((a * state.scalewidth) / state.scaleheight);
    const double h = a / w;
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    x1 = cx - w / 2;
    x2 = cx + w / 2;
    y1 = cy - h / 2;
    y2 = cy + h / 2;
}

ViewChoice ChooseView(const ProgramState& state, const RenderRequest& request,
                      float scaleWidth, float scaleHeight) {
    ViewChoice choice{{}, state};
    ProgramState& next = choice.next;
    next.xp1 = request.xp1;
    next.yp1 = request.yp1;
    next.xp2 = request.xp2;
    next.yp2 = request.yp2;
    next.scaleheight = scaleHeight;
    next.scalewidth = scaleWidth;
    next.xcenter = request.xcenter;
    next.ycenter = request.ycenter;
    if (!(state.xmax >= 1 && state.ymax >= 1)) {
        choice.refusal = "Render refused: the display has no drawable area.";
        return choice;
    }
    choice.refusal = computeView(next, request.amplification);
    if (choice.refusal.empty()) choice.refusal = stepRefusal(next);
    return choice;
}

void applyView(ProgramState& state, ViewChoice&& choice, RenderReport& report) {
    state = std::move(choice.next);
    report.show(Readout::Picture, plainText(state.picture));
    if (state.picture > state.maxpicture) state.maxpicture = asPictureNumber(state.picture);
    state.lastpicture = asPictureNumber(state.picture);
    report.show(Readout::Xp1, signedText(state.xp1));
    report.show(Readout::Yp1, signedText(state.yp1));
    report.show(Readout::Xp2, signedText(state.xp2));
    report.show(Readout::Yp2, signedText(state.yp2));
    const ViewEntry& drawn = entryOf(state, state.picture);
    report.show(Readout::Amplification, amplificationText(drawn));
    state.curampl = drawn.ampl;
}

}  // namespace quorvane
