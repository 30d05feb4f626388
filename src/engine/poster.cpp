// Posters: the plane mapping of a poster of any shape, and the row loop that streams its
// counts to a sink.
#include "engine/poster.h"

#include <algorithm>
#include <cmath>

#include "engine/deep/deep_view.h"
#include "engine/state.h"
#include "engine/text_forms.h"

namespace quorvane {
namespace {

// An amplification beyond the doubles' range goes into the view as its value and its text.
void takeWideAmplification(PosterView& view, const Amplification& a) {
    if (!a.wide()) return;
    view.wideAmplification = a.real();
    view.amplificationText = a.wideText();
}

}  // namespace

PosterView posterViewOfEntry(const ViewEntry& entry) {
    PosterView view;
    view.xstr = entry.xstr;
    view.xend = entry.xend;
    view.ystr = entry.ystr;
    view.yend = entry.yend;
    view.xcenter = (entry.xend + entry.xstr) / 2;
    view.ycenter = (entry.yend + entry.ystr) / 2;
    view.amplification = entry.ampl.value();
    takeWideAmplification(view, entry.ampl);
    return view;
}

std::string posterAmplificationDigits(const PosterView& view) {
    return view.wideAmplification ? view.amplificationText : exactDigits(view.amplification);
}

PosterView posterViewOfCentre(double xcenter, double ycenter, const Amplification& wide) {
    PosterView view = posterViewOfCentre(xcenter, ycenter, wide.value());
    takeWideAmplification(view, wide);
    return view;
}

Amplification amplificationOf(const PosterView& view) {
    if (!view.wideAmplification) return view.amplification;
    // The text names the value (it is read back to it wherever it is written).
    if (std::optional<Amplification> wide = Amplification::beyondDoubles(view.amplificationText)) return *wide;
    return view.amplification;
}

PosterView posterViewOfCentre(double xcenter, double ycenter, double amplification) {
    // The same operations, in the same order, as a typed zoom writes its view entry.
    const double baseWidth = kStartXend - kStartXstr;
    const double baseHeight = kStartYend - kStartYstr;
    PosterView view;
    view.xstr = xcenter - (baseWidth / 2) / amplification;
    view.xend = xcenter + (baseWidth / 2) / amplification;
    view.ystr = ycenter - (baseHeight / 2) / amplification;
    view.yend = ycenter + (baseHeight / 2) / amplification;
    view.xcenter = xcenter;
    view.ycenter = ycenter;
    view.amplification = amplification;
    return view;
}

std::optional<Refusal> posterSizeRefusal(int64_t width, int64_t height) {
    const auto inRange = [](int64_t side) { return side >= 1 && side <= kMaxPosterSide; };
    if (inRange(width) && inRange(height)) return std::nullopt;
    return Refusal{"Poster size " + std::to_string(width) + " x " + std::to_string(height) +
                   " refused: each side must be 1 to " + std::to_string(kMaxPosterSide) +
                   " pixels."};
}

std::optional<Refusal> planPoster(const PosterView& view, int width, int height,
                                  PosterGeometry& geometry) {
    if (std::optional<Refusal> refusal = posterSizeRefusal(width, height)) return refusal;
    const double shorter = std::min(width, height);
    PosterGeometry g;
    g.width = width;
    g.height = height;
    g.dx = (view.xend - view.xstr) / shorter;
    g.dy = (view.yend - view.ystr) / shorter;
    // The longer side has (longer - shorter) extra pixels, half of them on each side of the
    // square; with no extra pixels the origin is the view's own edge, untouched.
    g.xstr1 = width > height ? view.xstr - ((width - shorter) / 2) * g.dx : view.xstr;
    g.ystr1 = height > width ? view.ystr - ((height - shorter) / 2) * g.dy : view.ystr;
    const double lastX = g.xstr1 + (width - 1.0) * g.dx;
    const double lastY = g.ystr1 + (height - 1.0) * g.dy;
    if (!std::isfinite(g.dx) || !std::isfinite(g.dy) || !std::isfinite(g.xstr1) ||
        !std::isfinite(g.ystr1) || !std::isfinite(lastX) || !std::isfinite(lastY))
        return Refusal{"its step from one pixel to the next is not a finite number (x " +
                       digits(view.xstr) + " to " + digits(view.xend) + ", y " +
                       digits(view.ystr) + " to " + digits(view.yend) + ")."};
    geometry = g;
    return std::nullopt;
}

namespace {

// The bounds of a deep poster's square of `shorter` pixels a side: those a render of the
// square's size writes for the same typed centre, so that the square samples that render's
// points; where doubles do not hold the half sizes (an amplification beyond the doubles'
// range, or one from about 1.04e308 up to it), the same from the sizes as reals.
deep::DeepBounds deepSquare(const PosterView& view, const std::string& xcenter,
                            const std::string& ycenter, double shorter) {
    const double baseHalfWidth = (kStartXend - kStartXstr) / 2;
    const double baseHalfHeight = (kStartYend - kStartYstr) / 2;
    if (view.wideAmplification ||
        halvesInReals(kStartXend - kStartXstr, kStartYend - kStartYstr, view.amplification)) {
        const deep::Real a = view.wideAmplification ? *view.wideAmplification
                                                    : Amplification(view.amplification).real();
        const deep::Real halfWidth = wideHalfSize(kStartXend - kStartXstr, a);
        const deep::Real halfHeight = wideHalfSize(kStartYend - kStartYstr, a);
        const deep::Real width = halfWidth * 2.0, height = halfHeight * 2.0;
        const deep::Real xc = deep::typedCentre(xcenter, width, height, shorter, shorter);
        const deep::Real yc = deep::typedCentre(ycenter, width, height, shorter, shorter);
        return deep::centredBounds(xc, yc, halfWidth, halfHeight, shorter, shorter);
    }
    const double halfWidth = baseHalfWidth / view.amplification;
    const double halfHeight = baseHalfHeight / view.amplification;
    const deep::Real xc = deep::typedCentre(xcenter, 2 * halfWidth, 2 * halfHeight, shorter, shorter);
    const deep::Real yc = deep::typedCentre(ycenter, 2 * halfWidth, 2 * halfHeight, shorter, shorter);
    return deep::centredBounds(xc, yc, halfWidth, halfHeight, shorter, shorter);
}

}  // namespace

std::optional<Refusal> planDeepPoster(const PosterView& view, const std::string& xcenter,
                                      const std::string& ycenter, int width, int height,
                                      deep::DeepGrid& grid) {
    if (std::optional<Refusal> refusal = posterSizeRefusal(width, height)) return refusal;
    const double shorter = std::min(width, height);
    const deep::DeepBounds bounds = deepSquare(view, xcenter, ycenter, shorter);
    deep::DeepGrid square =
        deep::gridOfBounds(bounds.xstr, bounds.xend, bounds.ystr, bounds.yend, shorter, shorter);
    // The longer side's extra pixels, half on each side of the square, as planPoster.
    if (width > height)
        square.xstr = square.xstr - square.dx * ((width - shorter) / 2);
    if (height > width)
        square.ystr = square.ystr - square.dy * ((height - shorter) / 2);
    square.columns = width;
    square.rows = height;
    if (std::optional<Refusal> refusal = deep::deepRefusal(square)) return refusal;
    grid = std::move(square);
    return std::nullopt;
}

PosterResult renderPoster(const PosterGeometry& geometry, PosterSink& sink,
                          const PipelineOptions& options, const std::atomic<bool>* stop,
                          const std::function<void(int rowsWritten)>& rowDone,
                          const RowSource* source) {
    return renderPosterRows(geometry, 0, geometry.height, sink, options, stop, rowDone, source);
}

PosterResult renderPosterRows(const PosterGeometry& geometry, int firstRow, int lastRow,
                              PosterSink& sink, const PipelineOptions& options,
                              const std::atomic<bool>* stop,
                              const std::function<void(int rowsWritten)>& rowDone,
                              const RowSource* source) {
    const int rowCount = lastRow - firstRow;
    ScanPlan plan;
    plan.source = source;
    plan.xstr1 = geometry.xstr1;
    plan.dx = geometry.dx;
    plan.ystr1 = geometry.ystr1;
    plan.dy = geometry.dy;
    plan.columns = geometry.width;
    plan.rowCount = rowCount;
    plan.firstRow = sink.bottomUp() ? lastRow - 1 : firstRow;
    plan.step = sink.bottomUp() ? -1 : 1;
    RowPipeline rows(plan, options);
    PosterResult result;
    for (int written = 0; written < rowCount; ++written) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            result.end = PosterResult::End::Stopped;
            break;
        }
        if (std::string reason = sink.writeRow(rows.nextRow(), geometry.width); !reason.empty()) {
            result.end = PosterResult::End::Failed;
            result.reason = reason;
            break;
        }
        result.rowsWritten = written + 1;
        if (rowDone) rowDone(result.rowsWritten);
    }
    rows.cancel();
    return result;
}

}  // namespace quorvane
