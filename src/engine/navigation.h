#pragma once
// The choice of the view a render draws: zoom on one clicked point, into a two-point
// rectangle, or onto a typed centre; the picture history it moves; the texts it writes.

#include <optional>
#include <string>

#include "engine/deep/deep_view.h"
#include "engine/refusal.h"
#include "engine/render_io.h"
#include "engine/state.h"

namespace quorvane {

// Squares the rectangle (x1, y1)-(x2, y2) to the display's aspect, keeping its centre and
// the product of its sides.
void Square(double& x1, double& x2, double& y1, double& y2, const ProgramState& state);

// The view a render draws, chosen from the state and the request, and not yet taken.
struct ViewChoice {
    std::optional<Refusal> refusal;  // why the view cannot be drawn, a whole sentence
    ProgramState next;  // the state with the request read in and the view recorded
};

// Reads the request's selection and centre, takes the display's scale, and computes the
// new view (zoom on one point, into a rectangle, or onto the typed centre) with the
// history it moves, all on a copy of the state: a refused view changes nothing.
ViewChoice ChooseView(const ProgramState& state, const RenderRequest& request,
                      float scaleWidth, float scaleHeight);

// Takes an accepted choice into the state and shows the outcome, in order: picture number
// (which runs what a change of it runs), history bookkeeping, selection, amplification.
void applyView(ProgramState& state, ViewChoice&& choice, RenderReport& report);

// Moves `picture` on to the next picture, or keeps it at the last entry of the table,
// which is then replaced.
void startNewPicture(ProgramState& state);

// The pixel grid of an entry in deep precision, from the bounds a deep render wrote or
// else from its double bounds.
deep::DeepGrid deepGridOf(const ProgramState& state, const ViewEntry& view);
// The x (or else the y) centre of an entry in deep precision, and the signed text of a
// centre coordinate of that entry (x or else y) with the digits its depth needs, and never
// fewer than were typed.
deep::Real deepCentreOf(const ViewEntry& entry, bool x);
std::string deepCentreText(const ProgramState& state, const ViewEntry& entry,
                           const deep::Real& centre, bool x);

// The plain text form of an entry's amplification; empty while it was never set. In deep
// precision (and for one beyond the doubles' range) with the digits that read back to
// exactly it.
std::string amplificationText(const ViewEntry& entry, bool deep);
// The digits that name an amplification in deep precision, as its texts and file names
// show it: those that read back to exactly it.
std::string deepAmplificationDigits(const Amplification& amplification);

}  // namespace quorvane
