#include "engine/render.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "engine/colour_ramp.h"
#include "engine/deep/deep_scan.h"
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

// The memory of a render's rows: their counts, their colours and the file's row; for a
// deep render also the counts of the whole picture.
struct RowMemory {
    RowBuffers counts;
    std::vector<uint32_t> colours;
    std::vector<int16_t> picture;
};

// Takes the memory the render's rows need, or nothing when it cannot be had.
std::optional<RowMemory> reserveRows(RenderContext& context, bool deep) {
    const int columns = columnsOf(context.state);
    try {
        colourTable();  // made the first time it is used
        RowMemory memory{RowBuffers(columns, rowCountOf(context.state), context.pipeline),
                         std::vector<uint32_t>(columns), {}};
        if (deep)
            memory.picture.resize(static_cast<size_t>(columns) * rowCountOf(context.state));
        if (!context.file.reserveRows(columns)) return std::nullopt;
        return memory;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

PictureView pictureViewOf(const ProgramState& state, const std::string& xcenterText,
                          const std::string& ycenterText) {
    return {state.picture, state.scalewidth, state.scaleheight, state.curampl, state.xcenter,
            state.ycenter, withoutLeadingBlanks(xcenterText), withoutLeadingBlanks(ycenterText),
            state.deep ? exactDigits(state.curampl) : std::string()};
}

// Colours, draws and (when saving) stores one row of counts. A count c takes the colour
// of count c - colourOffset.
void drawRow(RenderContext& context, const ScanPlan& plan, int16_t row, const int16_t* counts,
             std::vector<uint32_t>& colours, bool saving, int16_t colourOffset) {
    Surface& surface = context.surface;
    const ColourTable& table = colourTable();
    int16_t countmax = context.state.countmax;
    const bool onSurface = row < surface.height() && plan.columns <= surface.width();
    uint32_t* pixels = onSurface ? surface.rowPixels(row) : nullptr;
    for (int column = 0; column < plan.columns; ++column) {
        const int16_t counter = counts[column];
        const uint32_t colour = table[static_cast<int16_t>(counter - colourOffset)];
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

// The row protocol of every render: for each row the pending events, the row number, the
// row's pixels, the highest count and the stop test. `next` gives the rows' counts in scan
// order; `cancel` is called when the render stops early.
template <typename NextRow, typename Cancel>
void drawRows(RenderContext& context, const ScanPlan& plan, bool saving,
              std::vector<uint32_t>& colours, int rowCount, int16_t colourOffset, NextRow next,
              Cancel cancel) {
    ProgramState& state = context.state;
    RenderReport& report = context.report;
    int16_t row = plan.firstRow;
    for (int drawn = 0; drawn < rowCount; ++drawn) {
        report.rowStarting();
        report.show(Readout::Row, signedText(row));
        drawRow(context, plan, row, next(), colours, saving, colourOffset);
        report.show(Readout::CountMax, plainText(state.countmax));
        report.rowDrawn();
        if (state.stopflag == 1) {
            cancel();
            break;
        }
        row = static_cast<int16_t>(row + plan.step);
    }
}

void rowLoop(RenderContext& context, const ScanPlan& plan, bool saving, RowMemory memory) {
    RowPipeline rows(plan, context.pipeline, std::move(memory.counts));
    drawRows(context, plan, saving, memory.colours, plan.rowCount, 0,
             [&] { return rows.nextRow(); }, [&] { rows.cancel(); });
}

// A deep picture is coloured by its counts above its lowest one, which is known only once
// every row is counted: the rows are counted first, on the workers in scan order, then
// drawn. The row readout follows the counting, so that a long count shows its progress,
// and then the drawing. A stop while they are counted ends the counting; the rows counted
// so far are drawn, and the first of them ends the render as a stop does.
void deepRowLoop(RenderContext& context, const ScanPlan& plan, bool saving, RowMemory memory,
                 const deep::DeepScan& scan) {
    ScanPlan counting = plan;
    counting.source = &scan;
    RowPipeline rows(counting, context.pipeline, std::move(memory.counts));
    const size_t columns = static_cast<size_t>(plan.columns);
    int counted = 0;
    while (counted < plan.rowCount) {
        const int16_t* counts = rows.nextRow();
        std::copy(counts, counts + columns, memory.picture.begin() + counted * columns);
        const auto row = static_cast<int16_t>(plan.firstRow + counted * plan.step);
        context.report.show(Readout::Row, signedText(row));
        ++counted;
        context.report.rowCounted();
        if (context.state.stopflag == 1) break;
    }
    rows.cancel();
    const auto end = memory.picture.begin() + counted * columns;
    const int16_t lowest = counted > 0 && columns > 0 ? *std::min_element(memory.picture.begin(), end) : 1;
    int drawn = 0;
    drawRows(context, plan, saving, memory.colours, counted, static_cast<int16_t>(lowest - 1),
             [&] { return memory.picture.data() + (drawn++) * columns; }, [] {});
}

constexpr const char* kNoOrbitMemory =
    "Deep render stopped: the memory for its reference orbits could not be had.";

// A word for the user when the view is deeper than double precision draws faithfully.
std::string doubleDepthNote(const ScanPlan& plan, const ViewEntry& view) {
    const double units = neighbourUlps(view.xstr, view.xend, view.ystr, view.yend, plan.dx, plan.dy);
    if (!(units < kFaithfulUlps)) return {};
    // Past about 1e17 the pixels of a view lie closer than one unit: say so, not "0 units".
    const std::string apart = units >= 1 ? digits(std::floor(units)) + " units in the last place apart"
                                         : "less than one unit in the last place apart";
    return "This view is deeper than double precision draws faithfully: its neighbouring "
           "pixels lie " + apart + ", "
           "fewer than 65536. The picture is drawn as always; switch the precision to "
           "\"Deep\" to draw it truly.";
}

// Seconds from tstart to tend, cut down to whole hundredths. The clock restarts at
// midnight, so a negative difference means the render ran across it.
double elapsedSeconds(float tstart, double tend) {
    double seconds = tend - static_cast<double>(tstart);
    if (seconds < 0) seconds += kSecondsPerDay;
    return std::floor(seconds * 100) / 100;
}

}  // namespace

double neighbourUlps(double xstr, double xend, double ystr, double yend, double dx, double dy) {
    const double largest = std::max({std::fabs(xstr), std::fabs(xend), std::fabs(ystr), std::fabs(yend)});
    const double ulp = std::nextafter(largest, INFINITY) - largest;
    return std::min(std::fabs(dx), std::fabs(dy)) / ulp;
}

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
    std::optional<RowMemory> memory = reserveRows(context, choice.next.deep);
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
    std::string xcenterText, ycenterText;
    if (state.deep) {
        xcenterText = deepCentreText(state, view, state.xcenterDeep, true);
        ycenterText = deepCentreText(state, view, state.ycenterDeep, false);
        report.show(Readout::Xcenter, xcenterText);
        report.show(Readout::Ycenter, ycenterText);
    } else {
        report.show(Readout::Xcenter, signedText(state.xcenter));
        report.show(Readout::Ycenter, signedText(state.ycenter));
        if (std::string note = doubleDepthNote(planScan(state, view, false), view); !note.empty())
            report.message(note);
    }
    const float tstart = context.clock.secondsSinceMidnight();
    // A deep render's reference orbits are had before its file is opened: when the memory
    // for them cannot be had, the render ends there, as a stop does, and an earlier
    // picture file of the name stays as it was.
    std::unique_ptr<deep::DeepScan> scan;
    if (state.deep) {
        try {
            scan = std::make_unique<deep::DeepScan>(deepGridOf(state, view));
        } catch (const std::bad_alloc&) {
            report.message(kNoOrbitMemory);
        }
    }
    const bool saving = (!state.deep || scan) &&
                        context.file.BinaryFile_Init(
                            request.file, pictureViewOf(state, xcenterText, ycenterText), report);
    state.countmax = 0;
    report.show(Readout::CountMax, plainText(state.countmax));
    const ScanPlan plan = planScan(state, view, saving);
    report.show(Readout::Time, signedText(int16_t{0}));
    if (scan) {
        // The orbits of a row's own references are had while the rows are counted.
        try {
            deepRowLoop(context, plan, saving, std::move(*memory), *scan);
        } catch (const std::bad_alloc&) {
            report.message(kNoOrbitMemory);
        }
    } else if (!state.deep) {
        rowLoop(context, plan, saving, std::move(*memory));
    }
    const double tend = context.clock.secondsSinceMidnight();
    report.show(Readout::Time, signedText(elapsedSeconds(tstart, tend)));
    report.setEndCaption("End");
    if (saving) context.file.close(report);
}

}  // namespace quorvane
