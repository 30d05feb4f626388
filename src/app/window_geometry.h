#pragma once
// From the program's window geometry, in twips, to Qt's, in pixels.

#include <QElapsedTimer>
#include <QMargins>
#include <QRect>

#include "ui/program.h"

class QCloseEvent;
class QEvent;
class QWidget;

namespace quorvane {

// Pixels of a length in twips.
int pixels(float twips);
// A window's position in twips from the screen's corner, in the window system's pixels. The
// program's pixels are the screen's own, device pixels, as the display's picture is; on a
// screen of `ratio` device pixels a pixel, the window system counts `ratio` of them as one.
QPoint screenPosition(float left, float top, qreal ratio);
QRect pixelRect(const ControlLayout& layout);

// Where a window with a frame of size `frame` stands when the program puts its frame's
// top-left corner at `wanted`: moved as little as keeps it within the screen's available
// area `available`. On an axis where it is larger than the area it starts where the area
// starts, so that its top-left part is seen.
QPoint keptWithin(const QRect& available, QPoint wanted, QSize frame);

// Applies a top-level window's position and visibility as the program holds them and
// gives it the fixed client area `client`. The program's Left and Top, in twips from the
// screen's top-left corner, are where the window stands, kept within the available area
// of its screen (the program's own values stay as they are).
// What a window keeps of its last placement: the window manager's frame as last seen and
// where the window was put, so that a move the window manager makes on its own right after
// (when it maps the window again after a resize) can be undone.
struct Placement {
    QMargins frame;
    QPoint framePosition;
    QElapsedTimer since;
    int restores = 0;
};

void placeWindow(QWidget& window, const WindowGeometry& geometry, QSize client, Placement& placement);

// The scroll bars a window needs to show `content` in `room`: one on each side that does not
// fit, the bar taking room from the other side, which may then need one too.
struct ScrollBars {
    bool across = false, down = false;
};
ScrollBars scrollBarsFor(QSize content, QSize room, int bar);

// The client size of a window that shows `content` in a scroll area whose bars are `bar`
// pixels thick, when it may take at most `room`: the whole content where it fits, else as
// much as fits with a bar on each side that does not (a bar on one side takes room from the
// other, so it may need one too).
QSize fittedClient(QSize content, QSize room, int bar);

// The frame the window system shows around a window, none while it is not known.
QMargins seenFrame(const QWidget& window);
// Whether the window is shown in a frame other than the one its placement was fitted for
// (the frame is known only once the window is shown, and a window fitted without it may
// reach beyond the screen); the placement then takes the frame, to be fitted again.
bool tookNewFrame(const QWidget& window, Placement& placement);

// The room a window's client area may take on its screen: the available area less the
// frame last seen around the window (none before its first showing).
QSize clientRoom(const QWidget& window, const Placement& placement);

// A shown window has been reported moved: when that came soon after the program placed it,
// it is put back (a few times at most, so as not to fight a window manager that insists).
// A move by the user comes later and is kept.
void keepPlacement(QWidget& window, Placement& placement);

// The window's WindowState as the program reads it: 0 normal, 1 minimised, 2 maximised.
int windowStateOf(const QWidget& window);

// Keeps the program's WindowState of `which` in step with the window on a state change.
void noteWindowState(Program& program, Window which, const QWidget& window, QEvent* event);

// Closing either window ends the program like End. While a render runs it stops after its
// row and the program ends then; until that the window stays open.
void closeLikeEnd(Program& program, QCloseEvent* event);

}  // namespace quorvane
