#pragma once
// The choice of the view a render draws: zoom on one clicked point, into a two-point
// rectangle, or onto a typed centre; the picture history it moves; the texts it writes.

#include <string>

namespace quorvane {

struct ProgramState;
class PanelTexts;

// Squares the rectangle (x1, y1)-(x2, y2) to the display's aspect, keeping its centre and
// the product of its sides.
void Square(double& x1, double& x2, double& y1, double& y2, const ProgramState& state);

// Computes the new view from the request already read into the state (selection, centre)
// and the typed amplification, writing it into the view table and moving the history.
// Returns why the view cannot be drawn, or the empty text; on a refusal the state may be
// half changed, so callers try it on a copy first.
std::string ComputeView(ProgramState& state, double amplification);

// Writes the outcome back to the control panel, in order: picture number (which runs its
// change handler), history bookkeeping, selection texts, amplification.
void WriteBack(ProgramState& state, PanelTexts& panel);

// Moves `picture` on to the next picture, or keeps it at the last entry of the table,
// which is then replaced.
void StartNewPicture(ProgramState& state);

struct ViewEntry;
// The plain text form of an entry's amplification; empty while it was never set.
std::string amplificationText(const ViewEntry& entry);

}  // namespace quorvane
