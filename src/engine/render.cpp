#include "engine/render.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "engine/colour_ramp.h"
#include "engine/navigation.h"
#include "engine/state.h"
#include "engine/surface.h"
#include "engine/text_forms.h"

namespace quorvane {
namespace {

constexpr double kSecondsPerDay = 86400;

int16_t toInt16(double value) { return static_cast<int16_t>(roundHalfEven(value)); }

int16_t lastRowOf(const ProgramState& state) { return toInt16(state.ymax - 1); }
int columnsOf(const ProgramState& state) { return std::max(0, toInt16(state.xmax - 1) + 1); }
int rowCountOf(const ProgramState& state) { return std::max(0, lastRowOf(state) + 1); }

ScanPlan planScan(const ProgramState& state, const ViewEntry& view, bool saving) {
    ScanPlan plan;
    plan.xstr1 = view.xstr;
    plan.ystr1 = view.ystr;
    plan.dx = (view.xend - view.xstr) / state.xmax;
    plan.dy = (view.yend - view.ystr) / state.ymax;
    plan.columns = columnsOf(state);
    // A saved picture is stored bottom row first, so it is drawn in that order.
    plan.firstRow = saving ? lastRowOf(state) : 0;
    plan.step = saving ? -1 : 1;
    plan.rowCount = rowCountOf(state);
    return plan;
}

// The memory of a render's rows: their counts, their colours and the file's row.
struct RowMemory {
    RowBuffers counts;
    std::vector<uint32_t> colours;
};

// Takes the memory the render's rows need, or nothing when it cannot be had.
std::optional<RowMemory> reserveRows(RenderContext& context) {
    const int columns = columnsOf(context.state);
    try {
        colourTable();  // made the first time it is used
        RowMemory memory{RowBuffers(columns, rowCountOf(context.state), context.pipeline),
                         std::vector<uint32_t>(columns)};
        if (!context.file.reserveRows(columns)) return std::nullopt;
        return memory;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

PictureView pictureViewOf(const ProgramState& state) {
    return {state.picture, state.scalewidth, state.scaleheight, state.curampl, state.xcenter,
            state.ycenter};
}

// Colours, draws and (when saving) stores one row of counts.
void drawRow(RenderContext& context, const ScanPlan& plan, int16_t row, const int16_t* counts,
             std::vector<uint32_t>& colours, bool saving) {
    Surface& surface = context.surface;
    const ColourTable& table = colourTable();
    int16_t countmax = context.state.countmax;
    const bool onSurface = row < surface.height() && plan.columns <= surface.width();
    uint32_t* pixels = onSurface ? surface.rowPixels(row) : nullptr;
    for (int column = 0; column < plan.columns; ++column) {
        const int16_t counter = counts[column];
        const uint32_t colour = table[counter];
        colours[column] = colour;
        if (pixels) pixels[column] = colour | Surface::kOpaque;
        countmax = std::max(countmax, counter);
    }
    context.state.countmax = countmax;
    if (!onSurface)
        for (int column = 0; column < plan.columns; ++column)
            surface.PSet(static_cast<float>(column), static_cast<float>(row), colours[column]);
    surface.rowsChanged(row, row);
    if (saving) context.file.appendRow(colours.data(), plan.columns, context.report);
}

void rowLoop(RenderContext& context, const ScanPlan& plan, bool saving, RowMemory memory) {
    ProgramState& state = context.state;
    RenderReport& report = context.report;
    RowPipeline rows(plan, context.pipeline, std::move(memory.counts));
    std::vector<uint32_t>& colours = memory.colours;
    int16_t row = plan.firstRow;
    for (int drawn = 0; drawn < plan.rowCount; ++drawn) {
        report.rowStarting();
        report.show(Readout::Row, signedText(row));
        drawRow(context, plan, row, rows.nextRow(), colours, saving);
        report.show(Readout::CountMax, plainText(state.countmax));
        report.rowDrawn();
        if (state.stopflag == 1) {
            rows.cancel();
            break;
        }
        row = static_cast<int16_t>(row + plan.step);
    }
}

// Seconds from tstart to tend, cut down to whole hundredths. The clock restarts at
// midnight, so a negative difference means the render ran across it.
double elapsedSeconds(float tstart, double tend) {
    double seconds = tend - static_cast<double>(tstart);
    if (seconds < 0) seconds += kSecondsPerDay;
    return std::floor(seconds * 100) / 100;
}

}  // namespace

std::string pictureRefusal(double picture) {
    if (!(picture < 0)) return {};
    return "Picture " + digits(picture) + " refused: picture numbers start at 0.";
}

void capPicture(ProgramState& state) {
    if (state.picture >= kLastPicture) state.picture = kLastPicture;
}

void Main(RenderContext& context, const RenderRequest& request) {
    ProgramState& state = context.state;
    RenderReport& report = context.report;
    Surface& surface = context.surface;
    ViewChoice choice = ChooseView(state, request, surface.ScaleWidth(), surface.ScaleHeight());
    if (!choice.refusal.empty()) {
        report.message(choice.refusal);
        report.setEndCaption("End");
        return;
    }
    std::optional<RowMemory> memory = reserveRows(context);
    if (!memory) {
        report.message("Render refused: the memory for drawing a picture of " +
                       digits(state.xmax) + " x " + digits(state.ymax) +
                       " pixels could not be had.");
        report.setEndCaption("End");
        return;
    }
    surface.Cls();
    applyView(state, std::move(choice), report);
    const ViewEntry view = state.ViewTable[entryIndex(state.picture)];
    report.show(Readout::Xcenter, signedText(state.xcenter));
    report.show(Readout::Ycenter, signedText(state.ycenter));
    const bool saving = context.file.BinaryFile_Init(request.file, pictureViewOf(state), report);
    state.countmax = 0;
    report.show(Readout::CountMax, plainText(state.countmax));
    const ScanPlan plan = planScan(state, view, saving);
    const float tstart = context.clock.secondsSinceMidnight();
    report.show(Readout::Time, signedText(int16_t{0}));
    rowLoop(context, plan, saving, std::move(*memory));
    const double tend = context.clock.secondsSinceMidnight();
    report.show(Readout::Time, signedText(elapsedSeconds(tstart, tend)));
    report.setEndCaption("End");
    if (saving) context.file.close(report);
}

}  // namespace quorvane
