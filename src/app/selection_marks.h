#pragma once
// The marks drawn over the display's picture: the recorded point as a small cross, the
// two-corner box as a rectangle, and the box of a drag under way. They are painted on the
// window only, never into the program's surface, its snapshots or its files.

#include <QPointF>
#include <QRectF>
#include <optional>

#include "engine/state.h"

class QPainter;

namespace quorvane {

// `picture`: the picture's area in the window's coordinates; `dragBox`: the box of a drag
// under way, from where it began to the pointer, in the same coordinates.
void paintSelectionMarks(QPainter& painter, const ProgramState& state, const QRectF& picture,
                         const std::optional<QRectF>& dragBox);

}  // namespace quorvane
