// The display window's sizing and its mouse selection.
#include <cmath>
#include <utility>

#include "engine/text_forms.h"
#include "ui/program.h"

namespace quorvane {
namespace {

constexpr double kLargestSize = 16384;

}  // namespace

void Program::GETscreen() {
    state_.xmax = readNumber(plainText(surface_.ScaleWidth()));
    state_.ymax = readNumber(plainText(surface_.ScaleHeight()));
    state_.size = readNumber(boxText(Box::Tsize));
    if (form2_.WindowState != 0) return;
    // A size typed during a render waits until the render has ended, so that every row
    // of a picture, and of its file, has the width the render started with.
    if (renderDepth_ > 0) return;
    const double size = roundHalfEven(state_.size);
    if (!(size >= 1 && size <= kLargestSize)) {
        const std::string typed = withoutLeadingBlanks(boxText(Box::Tsize));
        message("Size " + (typed.empty() ? std::string("(empty)") : typed) +
                " refused: the picture size must be a whole number of pixels from 1 to " +
                digits(kLargestSize) + "; the display keeps " + digits(state_.xmax) + " x " +
                digits(state_.ymax) + ".");
        sizeRefusalShown_ = true;
        return;
    }
    // The display has, or now takes, the size asked for: a refusal of an earlier one is
    // no longer what the user needs to read.
    if (sizeRefusalShown_) clearMessage();
    if (state_.xmax == size && state_.ymax == size) return;
    // The new surface, and the window system's image of it, are had before anything
    // changes: when memory for either is lacking the display keeps its size and picture.
    Surface resized;
    if (!resized.setScale(static_cast<float>(size), static_cast<float>(size)) ||
        !platform_.canShowDisplay(resized.width(), resized.height())) {
        message("Size " + withoutLeadingBlanks(boxText(Box::Tsize)) +
                " refused: the memory for a picture of " + digits(size) + " x " + digits(size) +
                " pixels could not be had; the display keeps " + digits(state_.xmax) + " x " +
                digits(state_.ymax) + ".");
        sizeRefusalShown_ = true;
        return;
    }
    surface_.adopt(std::move(resized));
    state_.xmax = size;
    state_.ymax = size;
    form2_.Width = static_cast<float>(kFrameWidth + kTwipsPerPixel * size);
    form2_.Height = static_cast<float>(kFrameHeight + kTwipsPerPixel * size);
    form2_.Visible = false;
    platform_.windowChanged(Window::Form2);
    platform_.pumpEvents(PumpPoint::WindowShown);
    form2_.Visible = true;
    platform_.windowChanged(Window::Form2);
}

void Program::Form_MouseDown(int /*button*/, int /*shift*/, float x, float y) {
    if (ending_) return;
    GETscreen();
    ProgramState& s = state_;
    if (s.xp1 == 0) {
        s.xp1 = x / s.xmax;
        s.yp1 = y / s.ymax;
    } else if (s.xp2 == 1) {
        s.xp2 = x / s.xmax;
        s.yp2 = y / s.ymax;
        // Two corners closer than a hundredth of the picture on either axis make no
        // rectangle: the second one is dropped.
        if (std::fabs(s.xp2 - s.xp1) < 0.01 || std::fabs(s.yp2 - s.yp1) < 0.01) {
            s.xp2 = 1;
            s.yp2 = 1;
            message("Second corner at " + digits(x) + ", " + digits(y) + " not taken: the two "
                    "corners must be at least a hundredth of the picture apart on each axis.");
        }
    }
    if (s.xp2 < s.xp1) std::swap(s.xp1, s.xp2);
    if (s.yp2 < s.yp1) std::swap(s.yp1, s.yp2);
    setText(Box::Txp1, signedText(s.xp1));
    setText(Box::Typ1, signedText(s.yp1));
    setText(Box::Txp2, signedText(s.xp2));
    setText(Box::Typ2, signedText(s.yp2));
}

void Program::Form_DblClick() {
    if (ending_ || tooDeepToStartRender()) return;
    if (renderDepth_ == 0) clearMessage();
    state_.picture = readNumber(boxText(Box::Tpicture));
    state_.stopflag = 0;
    runRender();
}

}  // namespace quorvane
