#pragma once
// The render driver: one call draws one whole picture of the requested view, row by row.

#include <optional>
#include <string>

#include "engine/refusal.h"
#include "engine/render_io.h"
#include "engine/row_pipeline.h"

namespace quorvane {

struct ProgramState;
class Surface;

// Everything a render reads and writes besides the program state and its request.
struct RenderContext {
    ProgramState& state;
    RenderReport& report;
    Surface& surface;
    Clock& clock;
    PictureSink& file;
    PipelineOptions pipeline;  // workers and instruction set of the iteration
};

// In double precision a view is drawn faithfully while neighbouring pixels lie at least
// this many units in the last place of its largest coordinate apart.
inline constexpr double kFaithfulUlps = 65536;

// How many units in the last place of the largest of the edges xstr .. xend, ystr .. yend
// neighbouring pixels dx and dy apart lie from each other (the nearer of the two).
double neighbourUlps(double xstr, double xend, double ystr, double yend, double dx, double dy);
// Where those pixels lie closer than kFaithfulUlps: "deeper than double precision draws
// faithfully: its neighbouring pixels lie ... apart, fewer than 65536", for a note to the
// user; empty where double draws the view faithfully.
std::string deeperThanFaithfulClause(double xstr, double xend, double ystr, double yend, double dx, double dy);

// Why a render cannot start from this picture number, a whole sentence that names it, or
// nothing when it can.
std::optional<Refusal> pictureRefusal(double picture);

// The table has no entry past the last one: a larger picture number is taken as the last.
void capPicture(ProgramState& state);

// Draws the request's view. The caller has taken the picture number (checked with
// pictureRefusal and capped) and has sized the display for it.
void Main(RenderContext& context, const RenderRequest& request);

}  // namespace quorvane
