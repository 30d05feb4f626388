#include "engine/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/colour_ramp.h"
#include "engine/host.h"
#include "engine/navigation.h"
#include "engine/row_pipeline.h"
#include "engine/state.h"
#include "engine/surface.h"
#include "engine/text_forms.h"

namespace quorvane {
namespace {

constexpr double kSecondsPerDay = 86400;

int16_t toInt16(double value) { return static_cast<int16_t>(roundHalfEven(value)); }

void ReadSelection(ProgramState& state, const PanelTexts& panel) {
    state.xp1 = readNumber(panel.text(Box::Txp1));
    state.yp1 = readNumber(panel.text(Box::Typ1));
    state.xp2 = readNumber(panel.text(Box::Txp2));
    state.yp2 = readNumber(panel.text(Box::Typ2));
}

void CaptureScale(ProgramState& state, const Surface& surface) {
    state.scaleheight = surface.ScaleHeight();
    state.scalewidth = surface.ScaleWidth();
}

// Reads the typed centre into the state and returns the typed amplification.
double ReadRequest(ProgramState& state, const PanelTexts& panel) {
    const double amplification = readNumber(panel.text(Box::TAmpl));
    state.xcenter = readNumber(panel.text(Box::Txcenter));
    state.ycenter = readNumber(panel.text(Box::Tycenter));
    return amplification;
}

// Why the requested render cannot be drawn, or the empty text. The view is tried on a
// copy of the state, so a refused render leaves the history, the selection, the display
// and every text as they were.
std::string RefusalOf(const RenderContext& context) {
    const ProgramState& state = context.state;
    if (!(state.xmax >= 1 && state.ymax >= 1))
        return "Render refused: the display has no drawable area.";
    ProgramState trial = state;
    ReadSelection(trial, context.panel);
    CaptureScale(trial, context.surface);
    const double amplification = ReadRequest(trial, context.panel);
    if (std::string refusal = ComputeView(trial, amplification); !refusal.empty()) return refusal;
    const ViewEntry& view = trial.ViewTable[entryIndex(trial.picture)];
    const double dx = (view.xend - view.xstr) / trial.xmax;
    const double dy = (view.yend - view.ystr) / trial.ymax;
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return "View refused: its step from one pixel to the next is not a finite number "
               "(x " + digits(view.xstr) + " to " + digits(view.xend) + ", y " +
               digits(view.ystr) + " to " + digits(view.yend) + ").";
    return {};
}

ScanPlan PlanScan(const ProgramState& state, const ViewEntry& view, bool saving) {
    ScanPlan plan;
    plan.xstr1 = view.xstr;
    plan.ystr1 = view.ystr;
    plan.dx = (view.xend - view.xstr) / state.xmax;
    plan.dy = (view.yend - view.ystr) / state.ymax;
    plan.columns = std::max(0, toInt16(state.xmax - 1) + 1);
    const int16_t lastRow = toInt16(state.ymax - 1);
    // A saved picture is stored bottom row first, so it is drawn in that order.
    plan.firstRow = saving ? lastRow : 0;
    plan.step = saving ? -1 : 1;
    plan.rowCount = std::max(0, lastRow + 1);
    return plan;
}

const ColourTable& ColoursOf(const ProgramState& state) {
    static const ColourTable table(state);  // the ramp is the same in every render
    return table;
}

// Colours, draws and (when saving) stores one row of counts.
void DrawRow(RenderContext& context, const ScanPlan& plan, int16_t row, const int16_t* counts,
             std::vector<uint32_t>& colours, bool saving) {
    ProgramState& state = context.state;
    Surface& surface = context.surface;
    const ColourTable& table = ColoursOf(state);
    int16_t countmax = state.countmax;
    const bool onSurface = row < surface.height() && plan.columns <= surface.width();
    uint32_t* pixels = onSurface ? surface.rowPixels(row) : nullptr;
    for (int column = 0; column < plan.columns; ++column) {
        const int16_t counter = counts[column];
        const uint32_t colour = table[counter];
        colours[column] = colour;
        if (pixels) pixels[column] = colour | Surface::kOpaque;
        countmax = std::max(countmax, counter);
    }
    state.countmax = countmax;
    if (!onSurface)
        for (int column = 0; column < plan.columns; ++column)
            surface.PSet(static_cast<float>(column), static_cast<float>(row), colours[column]);
    surface.rowsChanged(row, row);
    if (plan.columns > 0) {
        state.lastcol = 1;
        GETcolour(state, surface, counts[plan.columns - 1]);  // leaves the last pixel's colour
    }
    if (saving) context.file.appendRow(state, colours.data(), plan.columns, context.panel);
}

void RowLoop(RenderContext& context, const ScanPlan& plan, bool saving) {
    ProgramState& state = context.state;
    RowPipeline rows(plan);
    std::vector<uint32_t> colours(plan.columns);
    int16_t row = plan.firstRow;
    for (int drawn = 0; drawn < plan.rowCount; ++drawn) {
        context.pump.pumpEvents();
        state.lastcol = 0;
        context.panel.setText(Box::TY, signedText(row));
        DrawRow(context, plan, row, rows.nextRow(), colours, saving);
        context.panel.setText(Box::Tcountmax, plainText(state.countmax));
        context.pump.rowDrawn();
        if (state.stopflag == 1) {
            rows.cancel();
            break;
        }
        row = static_cast<int16_t>(row + plan.step);
    }
}

// Seconds from tstart to tend, cut down to whole hundredths. The clock restarts at
// midnight, so a negative difference means the render ran across it.
double ElapsedSeconds(const ProgramState& state) {
    double seconds = state.tend - static_cast<double>(state.tstart);
    if (seconds < 0) seconds += kSecondsPerDay;
    return std::floor(seconds * 100) / 100;
}

}  // namespace

void Main(RenderContext& context) {
    ProgramState& state = context.state;
    PanelTexts& panel = context.panel;
    if (state.picture < 0) {
        panel.message("Picture " + digits(state.picture) +
                      " refused: picture numbers start at 0.");
        panel.setEndCaption("End");
        return;
    }
    SETTABLES(state);
    if (state.picture >= kLastPicture) state.picture = kLastPicture;
    context.screen.GETscreen();
    if (std::string refusal = RefusalOf(context); !refusal.empty()) {
        panel.message(refusal);
        panel.setEndCaption("End");
        return;
    }
    ReadSelection(state, panel);
    CaptureScale(state, context.surface);
    context.surface.Cls();
    const double amplification = ReadRequest(state, panel);
    ComputeView(state, amplification);
    WriteBack(state, panel);
    const ViewEntry view = state.ViewTable[entryIndex(state.picture)];
    panel.setText(Box::Txcenter, signedText(state.xcenter));
    panel.setText(Box::Tycenter, signedText(state.ycenter));
    const bool saving = context.file.BinaryFile_Init(state, panel);
    state.countmax = 0;
    panel.setText(Box::Tcountmax, plainText(state.countmax));
    const ScanPlan plan = PlanScan(state, view, saving);
    state.tstart = context.clock.secondsSinceMidnight();
    panel.setText(Box::TTime, signedText(int16_t{0}));
    RowLoop(context, plan, saving);
    state.tend = context.clock.secondsSinceMidnight();
    panel.setText(Box::TTime, signedText(ElapsedSeconds(state)));
    panel.setEndCaption("End");
    if (saving) context.file.close(state, panel);
}

}  // namespace quorvane
