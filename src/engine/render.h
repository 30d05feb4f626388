#pragma once
// The render driver: one call draws one whole picture of the chosen view, row by row.

namespace quorvane {

struct ProgramState;
class PanelTexts;
class ScreenSizer;
class Surface;
class EventPump;
class Clock;
class PictureSink;

// Everything a render reads and writes besides the program state.
struct RenderContext {
    ProgramState& state;
    PanelTexts& panel;
    ScreenSizer& screen;
    Surface& surface;
    EventPump& pump;
    Clock& clock;
    PictureSink& file;
};

void Main(RenderContext& context);

}  // namespace quorvane
