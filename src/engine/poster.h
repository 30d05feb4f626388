#pragma once
// Posters: a view rendered at any size up to a million pixels a side, one row at a time,
// by the render's workers and kernels, each finished row handed on in order to a sink
// (a file writer) and then forgotten, so that memory stays a few rows whatever the size.
// A poster draws nothing and changes no program state.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/amplification.h"
#include "engine/deep/deep_view.h"
#include "engine/refusal.h"
#include "engine/row_pipeline.h"

namespace quorvane {

struct ViewEntry;

inline constexpr int kMaxPosterSide = 1000000;

// The square of the plane a poster's shorter side spans, with the centre and the
// amplification that name it (in a file's text chunks, a dialog's defaults).
struct PosterView {
    double xstr = 0, xend = 0, ystr = 0, yend = 0;
    double xcenter = 0, ycenter = 0, amplification = 0;
    // An amplification beyond the doubles' range (`amplification` is then infinite and the
    // edges meaningless): only a deep poster draws it.
    std::optional<deep::Real> wideAmplification;
    std::string amplificationText;  // its text, every digit kept
};

// The view of a view table entry: its own edges, as a render of it uses them.
PosterView posterViewOfEntry(const ViewEntry& entry);
// The digits that name a view's amplification in deep precision (a deep poster's name):
// its text beyond the doubles' range, else the digits that read back to exactly it.
std::string posterAmplificationDigits(const PosterView& view);
// A typed centre and amplification, with the edges a render of the same typed request
// gives: the start-up view's size divided by the amplification, about the centre.
PosterView posterViewOfCentre(double xcenter, double ycenter, double amplification);
// The same for an amplification as the program holds one: one beyond the doubles' range
// goes into the view's wide amplification, with its text.
PosterView posterViewOfCentre(double xcenter, double ycenter, const Amplification& amplification);
// The amplification of a view, as the program holds one.
Amplification amplificationOf(const PosterView& view);

// Where each pixel of a width x height poster starts: column c, row r at
// (xstr1 + c * dx, ystr1 + r * dy), row 0 at the top.
struct PosterGeometry {
    double xstr1 = 0, dx = 0, ystr1 = 0, dy = 0;
    int width = 0, height = 0;
};

// Why a poster of this size cannot be made (each side 1 to kMaxPosterSide), a whole
// sentence that names the size, or nothing when it can.
std::optional<Refusal> posterSizeRefusal(int64_t width, int64_t height);

// The shorter side spans the view's square in as many steps as it has pixels, exactly as
// a square render of that many pixels steps; the longer side goes on at the same steps,
// the square in its middle. Returns why the view cannot be drawn, or nothing when it can:
// a step that is not a finite number, a clause ending in a full stop that the caller leads
// ("Poster refused: ", or its own); or a size out of range, as posterSizeRefusal says it,
// a whole sentence (a request's check tests the size first, so it only leads the view's).
std::optional<Refusal> planPoster(const PosterView& view, int width, int height, PosterGeometry& geometry);

// The same plan in deep precision, for a view centred on the decimal texts xcenter and
// ycenter (read with all their digits) at the view's amplification: the square about the
// centre the start-up view's size divided by the amplification, as a typed zoom's; the
// same steps and origin as planPoster, carried in the precision the pixels need. Returns
// why the view cannot be drawn as planPoster does: pixels finer than the deep render
// resolves, a clause the caller leads; a size out of range, posterSizeRefusal's sentence.
std::optional<Refusal> planDeepPoster(const PosterView& view, const std::string& xcenter,
                                      const std::string& ycenter, int width, int height,
                                      deep::DeepGrid& grid);

// Receives the counts of each row, in its own order, exactly once per row.
class PosterSink {
public:
    virtual ~PosterSink() = default;
    // Whether the rows are wanted bottom row first (as a bitmap stores them).
    virtual bool bottomUp() const = 0;
    // Takes one row of `width` counts; returns the empty text, or why it could not.
    virtual std::string writeRow(const int16_t* counts, int width) = 0;
};

struct PosterResult {
    enum class End { Complete, Stopped, Failed } end = End::Complete;
    int rowsWritten = 0;
    std::string reason;  // why the sink failed
};

// Computes every row of the poster on the pipeline's workers and hands each to the sink as
// soon as it and all rows before it are done. The stop flag (may be null) is tested after
// every row; `rowDone` (may be empty) is told the number of rows written so far.
// With a row source (the deep render's), it counts the rows instead of the double kernel.
PosterResult renderPoster(const PosterGeometry& geometry, PosterSink& sink,
                          const PipelineOptions& options, const std::atomic<bool>* stop,
                          const std::function<void(int rowsWritten)>& rowDone,
                          const RowSource* source = nullptr);
// The same for the rows firstRow..lastRow-1 alone (a band of the poster), each row counted
// exactly as in the whole poster.
PosterResult renderPosterRows(const PosterGeometry& geometry, int firstRow, int lastRow,
                              PosterSink& sink, const PipelineOptions& options,
                              const std::atomic<bool>* stop,
                              const std::function<void(int rowsWritten)>& rowDone,
                              const RowSource* source = nullptr);

}  // namespace quorvane
