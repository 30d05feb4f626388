#include "engine/navigation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/deep/deep_view.h"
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

// The deep render computes every step of the view below in deep precision as well, with
// the same operations in the same order; the double values beside stay as the double
// render computes them.

// An entry's bounds in deep precision: those a deep render wrote, else its double bounds.
deep::DeepBounds deepBoundsOf(const ViewEntry& entry) {
    if (entry.deep.set) return entry.deep;
    deep::DeepBounds bounds;
    bounds.xstr = deep::Real(entry.xstr, deep::Real::kMinBits);
    bounds.xend = deep::Real(entry.xend, deep::Real::kMinBits);
    bounds.ystr = deep::Real(entry.ystr, deep::Real::kMinBits);
    bounds.yend = deep::Real(entry.yend, deep::Real::kMinBits);
    return bounds;
}

// The precision of a view `width` by `height` on the display about a point of the size of
// `from`, and of the values it is computed from.
long deepBitsOf(const ProgramState& state, double width, double height,
                const deep::Real& from) {
    return deep::bitsForZoom(width, height, state.xmax, state.ymax, from);
}

// The size of a view, or the base size a zoom divides: in double, as always, or where
// doubles do not hold it as reals (the double sizes are then 0, or what the reals round to).
struct ZoomedSize {
    double width = 0, height = 0;
    std::optional<deep::Real> wideWidth, wideHeight;
};

// The size a zoom by an amplification makes of a base size: in double, or where half of it
// is not a normal double (an amplification beyond the doubles' range, or one from about
// 1.04e308 up to it), as reals, so that the view keeps every bit of its size.
ZoomedSize zoomedSize(double baseWidth, double baseHeight, const Amplification& a) {
    if (!halvesInReals(baseWidth, baseHeight, a)) return {baseWidth / a.value(), baseHeight / a.value(), {}, {}};
    return {0, 0, wideHalfSize(baseWidth, a.real()) * 2.0, wideHalfSize(baseHeight, a.real()) * 2.0};
}

// The same for a base size of either kind: one held as reals is divided as reals.
ZoomedSize zoomedSize(const ZoomedSize& base, const Amplification& a) {
    if (!base.wideWidth) return zoomedSize(base.width, base.height, a);
    return {0, 0, wideHalfSize(*base.wideWidth, a.real()) * 2.0,
            wideHalfSize(*base.wideHeight, a.real()) * 2.0};
}

// The same for sizes that are reals already (a two-corner view's).
ZoomedSize realSize(const deep::Real& width, const deep::Real& height) {
    return {width.toDouble(), height.toDouble(), width, height};
}

// Whether both half sizes of a view are normal doubles, which hold them to every bit.
bool normalHalves(double width, double height) {
    return std::fabs(width / 2) >= DBL_MIN && std::fabs(height / 2) >= DBL_MIN;
}

// The size of a view from its deep bounds: in double where its halves are normal doubles,
// else as reals, as the zoom that made it worked it out.
ZoomedSize sizeOfBounds(const deep::DeepBounds& bounds) {
    ZoomedSize size = realSize(bounds.xend - bounds.xstr, bounds.yend - bounds.ystr);
    if (normalHalves(size.width, size.height)) size.wideWidth = size.wideHeight = std::nullopt;
    return size;
}

// The base size of a deep zoom from an entry: its size in double, `width` × `height`, as
// always; where those are not normal doubles (the entry is itself a view below the
// doubles' range, a typed 1e600) and the entry holds deep bounds, their size as reals.
ZoomedSize baseSizeOf(const deep::DeepBounds& bounds, double width, double height) {
    if (!bounds.set || (std::fabs(width) >= DBL_MIN && std::fabs(height) >= DBL_MIN))
        return {width, height, {}, {}};
    return realSize(bounds.xend - bounds.xstr, bounds.yend - bounds.ystr);
}

// The finer pixel step of a view whose size is held as reals.
deep::Real wideFinestStep(const ProgramState& state, const ZoomedSize& size) {
    return deep::finestStep(*size.wideWidth, *size.wideHeight, state.xmax, state.ymax);
}

// The digits of a centre coordinate's texts in a view of this size, typed with `typed`
// significant digits (0 for a computed centre).
int centreDigitsIn(const ProgramState& state, const deep::Real& centre, const ZoomedSize& size,
                   int typed) {
    if (!size.wideWidth) {
        const double step = std::min(std::fabs(size.width / state.xmax), std::fabs(size.height / state.ymax));
        return deep::centreTextDigits(centre, step, typed);
    }
    return deep::centreTextDigits(centre, wideFinestStep(state, size), typed);
}

// The precision of a view of this size about a point of the size of `from`.
long zoomBits(const ProgramState& state, const ZoomedSize& size, const deep::Real& from) {
    if (!size.wideWidth) return deepBitsOf(state, size.width, size.height, from);
    return deep::bitsForZoom(*size.wideWidth, *size.wideHeight, state.xmax, state.ymax, from);
}

// The deep centre, rounded to the digits its texts will show, so that they read back to
// exactly it and so to the same pixel grid. A typed centre keeps every digit typed.
void setDeepCentre(ProgramState& state, const deep::Real& x, const deep::Real& y,
                   const ZoomedSize& size) {
    state.xcenterDeep =
        deep::roundedToDigits(x, centreDigitsIn(state, x, size, state.xcenterDigits));
    state.ycenterDeep =
        deep::roundedToDigits(y, centreDigitsIn(state, y, size, state.ycenterDigits));
    state.xcenter = state.xcenterDeep.toDouble();
    state.ycenter = state.ycenterDeep.toDouble();
}

// A typed centre coordinate of a view of this size, read with all its digits.
deep::Real readCentre(const ProgramState& state, const std::string& text, const ZoomedSize& size) {
    if (!size.wideWidth)
        return deep::readCentreOfView(text, size.width, size.height, state.xmax, state.ymax);
    return deep::readCentreOfView(text, *size.wideWidth, *size.wideHeight, state.xmax, state.ymax);
}

// The centre a text typed for a view of this size is drawn about (deep::typedCentre).
deep::Real typedCentreIn(const ProgramState& state, const std::string& text, const ZoomedSize& size) {
    if (!size.wideWidth) return deep::typedCentre(text, size.width, size.height, state.xmax, state.ymax);
    return deep::typedCentre(text, *size.wideWidth, *size.wideHeight, state.xmax, state.ymax);
}

// Centres entry `picture` on the centre, with the base size divided by the amplification.
void writeZoomedEntry(ProgramState& state, const ZoomedSize& base,
                      const Amplification& amplification) {
    // Beyond the doubles' range the double bounds are the centre alone, and from about
    // 1e308 the centre and a few bits; the deep ones hold the view.
    const double a = amplification.value();
    const double baseWidth = base.width, baseHeight = base.height;
    ViewEntry& entry = entryOf(state, state.picture);
    entry.xstr = state.xcenter - (baseWidth / 2) / a;
    entry.xend = state.xcenter + (baseWidth / 2) / a;
    entry.ystr = state.ycenter - (baseHeight / 2) / a;
    entry.yend = state.ycenter + (baseHeight / 2) / a;
    entry.ampl = amplification;
    entry.amplSet = true;
    entry.deep = {};
    entry.xcenterDigits = entry.ycenterDigits = 0;
    if (!state.deep) return;
    entry.xcenterDigits = state.xcenterDigits;
    entry.ycenterDigits = state.ycenterDigits;
    const ZoomedSize size = zoomedSize(base, amplification);
    if (size.wideWidth) {
        entry.deep = deep::centredBounds(state.xcenterDeep, state.ycenterDeep, *size.wideWidth / 2.0,
                                         *size.wideHeight / 2.0, state.xmax, state.ymax);
        return;
    }
    entry.deep = deep::centredBounds(state.xcenterDeep, state.ycenterDeep, (baseWidth / 2) / a,
                                     (baseHeight / 2) / a, state.xmax, state.ymax);
}

std::optional<Refusal> amplificationRefusal(double a) {
    if (a != 0) return std::nullopt;
    return Refusal{"Amplification 0 refused: a zoom divides the view by its amplification, "
                   "so it must not be 0."};
}

// A deep zoom to a view whose size doubles do not hold, and whose pixels would be finer
// than the deep render resolves, is refused before its view is worked out, as the render
// would refuse it, naming how far apart they would be. Every other view is drawn, or
// refused by the render's own test.
std::optional<Refusal> deepZoomRefusal(const ProgramState& state, const ZoomedSize& size,
                                       const Amplification& a) {
    if (!state.deep || !size.wideWidth) return std::nullopt;
    const std::optional<Refusal> tooFine = deep::stepTooFine(wideFinestStep(state, size));
    if (!tooFine) return std::nullopt;
    return Refusal{"Deep render refused at amplification " + deepAmplificationDigits(a) + ": " +
                   tooFine->reason};
}

std::optional<Refusal> Methode1(ProgramState& state, const Amplification& amplification) {
    if (std::optional<Refusal> refusal = amplificationRefusal(amplification.value())) return refusal;
    const ViewEntry current = entryOf(state, state.picture);
    const double wx = current.xend - current.xstr;
    const double wy = current.yend - current.ystr;
    state.xp2 = 1;
    state.yp2 = 1;
    state.xcenter = current.xstr + wx * (state.xp1 / state.xp2);
    state.ycenter = current.ystr + wy * (state.yp1 / state.yp2);
    const ViewEntry& base = state.ViewTable[1];
    ZoomedSize baseSize{base.xend - base.xstr, base.yend - base.ystr, {}, {}};
    if (state.deep) {
        // Entry 1's own size: when it holds a deep view, its double bounds may all be one
        // number, and below the doubles' range so is its size in double.
        const deep::DeepBounds baseDeep = deepBoundsOf(base);
        baseSize = baseSizeOf(baseDeep, (baseDeep.xend - baseDeep.xstr).toDouble(),
                              (baseDeep.yend - baseDeep.ystr).toDouble());
        const ZoomedSize size = zoomedSize(baseSize, amplification);
        if (std::optional<Refusal> refusal = deepZoomRefusal(state, size, amplification))
            return refusal;
        const deep::DeepBounds now = deepBoundsOf(current);
        const long bits = zoomBits(state, size, now.xstr);
        const deep::Real xstr = now.xstr.withBits(bits), ystr = now.ystr.withBits(bits);
        state.xcenterDigits = state.ycenterDigits = 0;  // the clicked point's
        setDeepCentre(state, xstr + (now.xend.withBits(bits) - xstr) * (state.xp1 / state.xp2),
                      ystr + (now.yend.withBits(bits) - ystr) * (state.yp1 / state.yp2), size);
    }
    if (isAbove(amplification, state.curampl)) startNewPicture(state);
    writeZoomedEntry(state, baseSize, amplification);
    resetSelection(state);
    return {};
}

// How far, in pixels, the view centred at the centre as its texts show it, with entry 0's
// size divided by the whole amplification (`named`, held as reals), lies from the deep
// two-corner view `drawn`.
double wideTextViewOffset(const ProgramState& state, const ViewEntry& drawn, const ZoomedSize& named) {
    const deep::Real widths[] = {drawn.deep.xend - drawn.deep.xstr, drawn.deep.yend - drawn.deep.ystr};
    const deep::Real* names[] = {&*named.wideWidth, &*named.wideHeight};
    const double pixels[] = {state.xmax, state.ymax};
    double offset = 0;
    for (int axis = 0; axis < 2; ++axis)
        offset = std::max(offset, std::fabs(((*names[axis] - widths[axis]) / 2.0 / widths[axis]).toDouble()) *
                                      pixels[axis]);
    return std::isfinite(offset) ? offset : INFINITY;
}

// The same where the named size is a double.
double textViewOffset(const ProgramState& state, const ViewEntry& drawn) {
    const ViewEntry& base = state.ViewTable[0];
    const ZoomedSize size = zoomedSize(base.xend - base.xstr, base.yend - base.ystr, drawn.ampl);
    if (size.wideWidth) return wideTextViewOffset(state, drawn, size);
    const double widths[] = {(drawn.deep.xend - drawn.deep.xstr).toDouble(),
                             (drawn.deep.yend - drawn.deep.ystr).toDouble()};
    const double named[] = {size.width, size.height};
    const double pixels[] = {state.xmax, state.ymax};
    double offset = 0;
    for (int axis = 0; axis < 2; ++axis)
        offset = std::max(offset, std::fabs((named[axis] - widths[axis]) / 2 / widths[axis]) *
                                      pixels[axis]);
    return std::isfinite(offset) ? offset : INFINITY;
}

// Past the depth where the whole amplification and the centre's texts name a two-corner
// view to a millionth of a pixel, a deep two-corner zoom draws the view they name, exactly
// as typing them does: Start again, and a poster of its file's name, draw the same picture.
// (A shallower one keeps its corners, as in double precision.)
void drawTheViewItsTextsName(ProgramState& state, ViewEntry& drawn) {
    if (!(textViewOffset(state, drawn) < 1e-6)) return;
    const ViewEntry& base = state.ViewTable[0];
    const double bw = base.xend - base.xstr, bh = base.yend - base.ystr;
    const ZoomedSize size = zoomedSize(bw, bh, drawn.ampl);
    // The centre as its texts show it, read back as a typed centre is.
    const auto retyped = [&](const deep::Real& centre) {
        const std::string text = deep::deepDigits(centre, centreDigitsIn(state, centre, size, 0));
        return typedCentreIn(state, text, size);
    };
    state.xcenterDeep = retyped(state.xcenterDeep);
    state.ycenterDeep = retyped(state.ycenterDeep);
    state.xcenter = state.xcenterDeep.toDouble();
    state.ycenter = state.ycenterDeep.toDouble();
    // The half sizes as a typed zoom computes them.
    if (size.wideWidth) {
        drawn.deep = deep::centredBounds(state.xcenterDeep, state.ycenterDeep, *size.wideWidth / 2.0,
                                         *size.wideHeight / 2.0, state.xmax, state.ymax);
        return;
    }
    drawn.deep = deep::centredBounds(state.xcenterDeep, state.ycenterDeep,
                                     (bw / 2) / drawn.ampl.value(), (bh / 2) / drawn.ampl.value(),
                                     state.xmax, state.ymax);
}

// The amplification of a two-corner view whose area is below the doubles' range: the
// whole number nearest the ratio of the sizes, held as a double while it is one; beyond
// the doubles' range its 17 digits (a whole number there, the nearest half far below them),
// enough to name the view to far below a pixel.
Amplification wholeAmplification(const deep::Real& ratio) {
    const double value = ratio.toDouble();
    if (std::isfinite(value)) return std::floor(value + 0.5);
    return Amplification::named(ratio, 17);
}

std::optional<Refusal> Methode2(ProgramState& state) {
    const double product = (state.xp2 - state.xp1) * (state.yp2 - state.yp1);
    if (!(product > 0))
        return Refusal{"Selection refused: its corners must span a rectangle (the product of "
                       "its sides is " + digits(product) + ")."};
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
    next.deep = {};
    next.xcenterDigits = next.ycenterDigits = 0;
    state.xcenterDigits = state.ycenterDigits = 0;  // the corners' centre
    if (state.deep) {
        const deep::DeepBounds now = deepBoundsOf(current);
        // The view's own sizes: at depth its double bounds may all be one number, and below
        // the doubles' range so are its sizes in double.
        const ZoomedSize sizeNow = baseSizeOf(now, (now.xend - now.xstr).toDouble(),
                                              (now.yend - now.ystr).toDouble());
        const long bits =
            sizeNow.wideWidth
                ? deep::bitsForZoom(*sizeNow.wideWidth * (state.xp2 - state.xp1),
                                    *sizeNow.wideHeight * (state.yp2 - state.yp1), state.xmax,
                                    state.ymax, now.xstr)
                : deepBitsOf(state, (state.xp2 - state.xp1) * sizeNow.width,
                             (state.yp2 - state.yp1) * sizeNow.height, now.xstr);
        const deep::Real xstr = now.xstr.withBits(bits), ystr = now.ystr.withBits(bits);
        const deep::Real wxDeep = now.xend.withBits(bits) - xstr;
        const deep::Real wyDeep = now.yend.withBits(bits) - ystr;
        next.deep.xend = xstr + wxDeep * state.xp2;
        next.deep.xstr = xstr + wxDeep * state.xp1;
        next.deep.yend = ystr + wyDeep * state.yp2;
        next.deep.ystr = ystr + wyDeep * state.yp1;
        next.deep.set = true;
    }
    resetSelection(state);
    startNewPicture(state);
    const ViewEntry& reference = state.ViewTable[0];
    ViewEntry& drawn = entryOf(state, state.picture);
    const double area0 = (reference.xend - reference.xstr) * (reference.yend - reference.ystr);
    // In deep precision the area is the deep bounds': the double ones of a deep view may
    // have none.
    const double area =
        state.deep ? (drawn.deep.xend - drawn.deep.xstr).toDouble() *
                         (drawn.deep.yend - drawn.deep.ystr).toDouble()
                   : (drawn.xend - drawn.xstr) * (drawn.yend - drawn.ystr);
    const Refusal noArea{"Selection refused: the view it zooms into has no area (that picture "
                         "was never drawn)."};
    if (state.deep && !(std::fabs(area) >= DBL_MIN)) {
        // Past about 1e154 the area is below the doubles' range: the amplification is had
        // from the deep sides, and a view of no size is one whose picture was never drawn.
        const deep::Real deepArea =
            (drawn.deep.xend - drawn.deep.xstr) * (drawn.deep.yend - drawn.deep.ystr);
        if (deepArea.isZero()) return noArea;
        state.curampl = wholeAmplification(deep::squareRoot(deep::Real(area0, deepArea.bits()) / deepArea));
    } else if (!(area != 0)) {
        return noArea;
    } else {
        state.curampl = std::floor(std::sqrt(area0 / area) + 0.5);
    }
    drawn.ampl = state.curampl;
    drawn.amplSet = true;
    state.xcenter = (drawn.xend + drawn.xstr) / 2;
    state.ycenter = (drawn.yend + drawn.ystr) / 2;
    if (state.deep) {
        // Where doubles do not hold the view's half sizes they are taken as reals.
        setDeepCentre(state, (drawn.deep.xend + drawn.deep.xstr) / 2.0,
                      (drawn.deep.yend + drawn.deep.ystr) / 2.0, sizeOfBounds(drawn.deep));
        drawTheViewItsTextsName(state, drawn);
    }
    return {};
}

std::optional<Refusal> ManualMethode3(ProgramState& state, const Amplification& a) {
    if (std::optional<Refusal> refusal = amplificationRefusal(a.value())) return refusal;
    const ViewEntry& base = state.ViewTable[0];
    const double bw = base.xend - base.xstr;
    const double bh = base.yend - base.ystr;
    const ZoomedSize baseSize = state.deep ? baseSizeOf(base.deep, bw, bh) : ZoomedSize{bw, bh, {}, {}};
    if (state.deep) {
        const ZoomedSize size = zoomedSize(baseSize, a);
        if (std::optional<Refusal> refusal = deepZoomRefusal(state, size, a)) return refusal;
        setDeepCentre(state, state.xcenterDeep, state.ycenterDeep, size);
    }
    if (state.lastpicture > 0 && isAbove(a, state.curampl)) startNewPicture(state);
    writeZoomedEntry(state, baseSize, a);
    return {};
}

int16_t asPictureNumber(double picture) { return static_cast<int16_t>(roundHalfEven(picture)); }

// Applies the method the selection asks for: one point, two corners, or none.
std::optional<Refusal> computeView(ProgramState& state, const Amplification& amplification) {
    if (state.xp1 != 0)
        return state.xp2 == 1 ? Methode1(state, amplification) : Methode2(state);
    return ManualMethode3(state, amplification);
}

// A view whose step from one pixel to the next is not a finite number cannot be drawn;
// nor, in deep precision, one whose pixels are finer than the deep render resolves.
std::optional<Refusal> stepRefusal(const ProgramState& state) {
    const ViewEntry& view = state.ViewTable[entryIndex(state.picture)];
    if (state.deep) {
        // The depth reached is named by the amplification the user asked for.
        if (std::optional<Refusal> refusal = deep::deepRefusal(deepGridOf(state, view)))
            return Refusal{"Deep render refused at amplification " +
                           amplificationText(view, true) + ": " + refusal->reason};
        return std::nullopt;
    }
    const double dx = (view.xend - view.xstr) / state.xmax;
    const double dy = (view.yend - view.ystr) / state.ymax;
    if (std::isfinite(dx) && std::isfinite(dy)) return std::nullopt;
    return Refusal{"View refused: its step from one pixel to the next is not a finite number "
                   "(x " + digits(view.xstr) + " to " + digits(view.xend) + ", y " +
                   digits(view.ystr) + " to " + digits(view.yend) + ")."};
}

}  // namespace

deep::DeepGrid deepGridOf(const ProgramState& state, const ViewEntry& view) {
    const deep::DeepBounds bounds = deepBoundsOf(view);
    return deep::gridOfBounds(bounds.xstr, bounds.xend, bounds.ystr, bounds.yend, state.xmax,
                              state.ymax);
}

deep::Real deepCentreOf(const ViewEntry& entry, bool x) {
    const deep::DeepBounds bounds = deepBoundsOf(entry);
    return x ? (bounds.xend + bounds.xstr) / 2.0 : (bounds.yend + bounds.ystr) / 2.0;
}

std::string deepCentreText(const ProgramState& state, const ViewEntry& entry,
                           const deep::Real& centre, bool x) {
    // The double bounds of a deep view may all be one number: its size is the deep one's,
    // taken as reals where doubles do not hold its half sizes, as the zoom to it took them.
    const ZoomedSize size = sizeOfBounds(deepBoundsOf(entry));
    const int typed = x ? entry.xcenterDigits : entry.ycenterDigits;
    return deep::deepSignedText(centre, centreDigitsIn(state, centre, size, typed));
}

std::string deepAmplificationDigits(const Amplification& amplification) {
    return amplification.wide() ? amplification.wideText() : exactDigits(amplification.value());
}

std::string amplificationText(const ViewEntry& entry, bool deep) {
    if (!entry.amplSet) return {};
    // A deep view is named by its texts: they read back to exactly its amplification. One
    // beyond the doubles' range has its deep text whatever the precision: a double render
    // refuses it, saying why.
    if (deep || entry.ampl.wide()) return deepAmplificationDigits(entry.ampl);
    return plainText(entry.ampl.value());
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
    next.deep = request.deep;
    if (request.deep) {
        // Read for the typed view, which divides the start-up view by the amplification; a
        // click or two corners put their own centre in its place.
        const ViewEntry& base = state.ViewTable[0];
        const ZoomedSize size =
            zoomedSize(base.xend - base.xstr, base.yend - base.ystr, request.amplification);
        next.xcenterDeep = readCentre(state, request.xcenterText, size);
        next.ycenterDeep = readCentre(state, request.ycenterText, size);
        next.xcenterDigits = deep::significantDigits(request.xcenterText);
        next.ycenterDigits = deep::significantDigits(request.ycenterText);
    }
    if (!(state.xmax >= 1 && state.ymax >= 1)) {
        choice.refusal = Refusal{"Render refused: the display has no drawable area."};
        return choice;
    }
    choice.refusal = computeView(next, request.amplification);
    if (!choice.refusal) choice.refusal = stepRefusal(next);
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
    report.show(Readout::Amplification, amplificationText(drawn, state.deep));
    state.curampl = drawn.ampl;
}

}  // namespace quorvane
