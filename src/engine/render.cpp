#include "engine/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// A few rows spread evenly over a deep view, counted before the others: the lowest count
// among them colours the rows while they are counted, before the lowest count of them all
// is known.
struct CoarseRows {
    static constexpr int kMost = 8;
    int count = 0, first = 0, step = 1;
    CoarseRows(int rowCount, int columns) {
        if (rowCount <= 0 || columns <= 0) return;
        count = std::min(rowCount, kMost);
        step = rowCount / count;
        first = step / 2;
    }
    int row(int index) const { return first + index * step; }
    // The index of `row` among them, or -1.
    int indexOf(int row) const {
        if (row < first || (row - first) % step != 0) return -1;
        const int index = (row - first) / step;
        return index < count ? index : -1;
    }
};

// The memory of a render's rows: their counts, their colours and the file's row; for a
// deep render also the counts of the whole picture and of its coarse rows, and the ring in
// which its rows are coloured for the drawing once all are counted.
struct RowMemory {
    RowBuffers counts;
    std::vector<uint32_t> colours;
    // Left unset: only the rows counted are written and read, so that the pages of a large
    // picture are first touched while the workers count, not all before the render starts.
    std::unique_ptr<int16_t[]> picture;
    std::optional<RowBuffers> drawing;
    std::vector<int16_t> coarse;
};

// The drawing of a deep picture once its rows are counted. Two workers colour its rows
// and lay them out for the file: the drawing thread puts a row on the display and saves it
// in about the time a worker takes to colour one, so two keep it fed, where more only cost
// their start and their end (a worker the system has not yet run when the rows are done
// held the render's end by up to 20 ms on a loaded machine). A ring a few rows per worker
// deep touches few pages.
PipelineOptions drawingOptions(const PipelineOptions& counting) {
    constexpr int kDrawingWorkers = 2;
    PipelineOptions options = counting;
    options.threads = std::min(counting.threads, kDrawingWorkers);
    options.ringDepth = std::max(8, 4 * counting.threads);
    return options;
}

// The lowest and the highest count of the rows drawn so far.
struct CountRange {
    int16_t lowest = INT16_MAX, highest = 0;
    void take(const int16_t* counts, int columns) {
        for (int column = 0; column < columns; ++column) {
            lowest = std::min(lowest, counts[column]);
            highest = std::max(highest, counts[column]);
        }
    }
    void take(const CountRange& other) {
        lowest = std::min(lowest, other.lowest);
        highest = std::max(highest, other.highest);
    }
};

// Where a row of a double render keeps what the thread that counted it worked out for the
// drawing thread: the row's colours, its count range and, when the file takes its rows
// laid out ahead, the row's stored bytes.
struct FinishedRowLayout {
    size_t rangeAt, fileAt, bytes;
    FinishedRowLayout(int columns, size_t fileBytes)
        : rangeAt(sizeof(uint32_t) * static_cast<size_t>(std::max(0, columns))),
          fileAt((rangeAt + sizeof(CountRange) + 63) / 64 * 64), bytes(fileAt + fileBytes) {}
    static uint32_t* colours(uint8_t* row) { return reinterpret_cast<uint32_t*>(row); }
    static const uint32_t* colours(const uint8_t* row) { return reinterpret_cast<const uint32_t*>(row); }
    CountRange range(const uint8_t* row) const {
        CountRange range;
        std::memcpy(&range, row + rangeAt, sizeof range);
        return range;
    }
};

size_t fileRowBytes(const RenderContext& context) {
    return context.file.rowBytes(columnsOf(context.state));
}

// Takes the memory the render's rows need, or nothing when it cannot be had.
std::optional<RowMemory> reserveRows(RenderContext& context, bool deep) {
    const int columns = columnsOf(context.state);
    try {
        reserveColourTable();  // its colours are worked out once the workers count
        // A double render's rows are coloured (and laid out for the file) where they are
        // counted; a deep one's only once all are counted, by workers of a second pipeline.
        const size_t finishBytes = FinishedRowLayout(columns, fileRowBytes(context)).bytes;
        const int rows = rowCountOf(context.state);
        const CoarseRows coarse(deep ? rows : 0, columns);
        RowMemory memory{RowBuffers(columns, rows + coarse.count, context.pipeline, deep ? 0 : finishBytes),
                         std::vector<uint32_t>(columns), {}, std::nullopt, {}};
        if (deep) {
            memory.coarse.resize(static_cast<size_t>(coarse.count) * static_cast<size_t>(columns));
            memory.picture.reset(new int16_t[static_cast<size_t>(columns) * static_cast<size_t>(rows)]);
            memory.drawing.emplace(columns, rows, drawingOptions(context.pipeline), finishBytes);
        }
        if (!context.file.reserveRows(columns)) return std::nullopt;
        return memory;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

PictureView pictureViewOf(const ProgramState& state, const std::string& xcenterText,
                          const std::string& ycenterText) {
    return {state.picture, state.scalewidth, state.scaleheight, state.curampl.value(), state.xcenter,
            state.ycenter, withoutLeadingBlanks(xcenterText), withoutLeadingBlanks(ycenterText),
            state.deep ? deepAmplificationDigits(state.curampl) : std::string()};
}

// Colours one row of counts into `colours`: a count c takes the colour of count
// c - colourOffset.
void colourRow(const int16_t* counts, int columns, int16_t colourOffset, uint32_t* colours) {
    const ColourTable& table = colourTable();
    for (int column = 0; column < columns; ++column)
        colours[column] = table[static_cast<int16_t>(counts[column] - colourOffset)];
}

// Colours one row of a deep render's preview: as colourRow, from the lowest count of a
// coarse pass, which the row's own counts may go below; those show in the colour of count 1.
void colourPreviewRow(const int16_t* counts, int columns, int16_t colourOffset, uint32_t* colours) {
    const ColourTable& table = colourTable();
    for (int column = 0; column < columns; ++column) {
        const int count = counts[column] - colourOffset;
        colours[column] = table[static_cast<int16_t>(count < 1 ? 1 : count)];
    }
}

// Puts one row of colours on the surface and tells the display which row changed.
void putRow(Surface& surface, const ScanPlan& plan, int16_t row, const uint32_t* colours) {
    const bool onSurface = row < surface.height() && plan.columns <= surface.width();
    if (onSurface) {
        uint32_t* pixels = plan.columns == surface.width() ? surface.rowToOverwrite(row) : surface.rowPixels(row);
        for (int column = 0; column < plan.columns; ++column) pixels[column] = colours[column] | Surface::kOpaque;
    } else {
        for (int column = 0; column < plan.columns; ++column)
            surface.PSet(static_cast<float>(column), static_cast<float>(row), colours[column]);
    }
    surface.rowsChanged(row, row);
}

// How the rows of a render ended.
struct RowsDrawn {
    int rows = 0;
    bool stopped = false;
    CountRange range;
};

// The row protocol of every render: for each row the pending events, the row number, the
// row's pixels, the highest count and the stop test. `drawNext(row, range)` draws (and
// saves) the next row in scan order and takes its counts into the range; `cancel` is
// called when the render stops early. With `stoppable` false every row is drawn, a stop
// asked for notwithstanding.
template <typename DrawNext, typename Cancel>
RowsDrawn drawRows(RenderContext& context, const ScanPlan& plan, int rowCount, DrawNext drawNext,
                   Cancel cancel, bool stoppable = true) {
    ProgramState& state = context.state;
    RenderReport& report = context.report;
    RowsDrawn drawn;
    int16_t row = plan.firstRow;
    while (drawn.rows < rowCount) {
        report.rowStarting();
        report.show(Readout::Row, signedText(row));
        drawNext(row, drawn.range);
        ++drawn.rows;
        report.show(Readout::CountMax, plainText(state.countmax));
        report.rowDrawn();
        if (stoppable && state.stopflag == 1 && drawn.rows < rowCount) {
            cancel();
            drawn.stopped = true;
            break;
        }
        row = static_cast<int16_t>(row + plan.step);
    }
    return drawn;
}

// Where a stopped render stopped, told when it saves no file (a saved one says it with
// its file).
void reportStop(RenderContext& context, const ScanPlan& plan, bool saving, const RowsDrawn& drawn,
                const char* kind) {
    if (drawn.stopped && !saving)
        context.report.message(std::string(kind) + " stopped after " + std::to_string(drawn.rows) +
                               " of " + std::to_string(plan.rowCount) + " rows.");
}

// What the threads that count a double render's rows (or copy a deep render's, once all
// are counted) do for each row besides: colour it, find its count range and, for a file
// that takes it, lay out its stored bytes; and, on a display whose memory may not be there
// yet, have the system provide the row's (the faults are taken side by side on these
// threads, not one by one where the drawing thread draws the row). A count c takes the
// colour of c - colourOffset.
class RowColouring final : public RowFinish {
public:
    RowColouring(const FinishedRowLayout& layout, const PictureSink* file, const Surface* display,
                 int16_t colourOffset = 0)
        : layout_(layout), file_(file), display_(display), colourOffset_(colourOffset) {}
    void finish(int row, const int16_t* counts, int columns, uint8_t* memory) const override {
        if (display_) display_->prepareRow(row);
        uint32_t* colours = FinishedRowLayout::colours(memory);
        colourRow(counts, columns, colourOffset_, colours);
        CountRange range;
        range.take(counts, columns);
        std::memcpy(memory + layout_.rangeAt, &range, sizeof range);
        if (file_) file_->layOutRow(colours, columns, memory + layout_.fileAt);
    }

private:
    FinishedRowLayout layout_;
    const PictureSink* file_;
    const Surface* display_;
    int16_t colourOffset_;
};

// Draws the rows of a pipeline whose rows are finished by RowColouring, in scan order, by
// the row protocol of drawRows.
RowsDrawn drawFinishedRows(RenderContext& context, const ScanPlan& plan, bool saving, RowBuffers buffers,
                           int16_t colourOffset, bool stoppable) {
    const FinishedRowLayout layout(plan.columns, fileRowBytes(context));
    const bool laidOut = saving && fileRowBytes(context) > 0;
    const Surface& surface = context.surface;
    const bool preparing = surface.blackPending() && plan.columns == surface.width();
    const RowColouring colouring(layout, laidOut ? &context.file : nullptr, preparing ? &surface : nullptr,
                                 colourOffset);
    RowPipeline rows(plan, context.pipeline, std::move(buffers), &colouring);
    colourTable();  // worked out here while the workers count their first rows
    const auto drawNext = [&](int16_t row, CountRange& range) {
        rows.nextRow();
        const uint8_t* finished = rows.finishedRow();
        const uint32_t* colours = FinishedRowLayout::colours(finished);
        range.take(layout.range(finished));
        context.state.countmax = std::max(context.state.countmax, range.highest);
        putRow(context.surface, plan, row, colours);
        if (!saving) return;
        if (laidOut)
            context.file.appendLaidOutRow(finished + layout.fileAt, plan.columns, context.report);
        else
            context.file.appendRow(colours, plan.columns, context.report);
    };
    return drawRows(context, plan, plan.rowCount, drawNext, [&] { rows.cancel(); }, stoppable);
}

void rowLoop(RenderContext& context, const ScanPlan& plan, bool saving, RowMemory memory) {
    const RowsDrawn drawn = drawFinishedRows(context, plan, saving, std::move(memory.counts), 0, true);
    reportStop(context, plan, saving, drawn, "Render");
}

// Clears the rows from the `from`-th to before the `to`-th in scan order.
void blackenRows(Surface& surface, const ScanPlan& plan, int from, int to) {
    const std::vector<uint32_t> black(static_cast<size_t>(std::max(0, plan.columns)), 0);
    for (int i = from; i < to; ++i) putRow(surface, plan, static_cast<int16_t>(plan.firstRow + i * plan.step), black.data());
}

// The rows a deep render's workers count, in the order they are taken: the coarse rows
// first, then every row of the plan in scan order. A coarse row is not counted a second
// time: the drawing thread keeps its counts from the first and takes those. Rows taken
// together are counted together by the scan, as it asks.
class CoarseRowsFirst final : public RowSource {
public:
    CoarseRowsFirst(const ScanPlan& plan, const CoarseRows& coarse, const deep::DeepScan& scan)
        : plan_(plan), coarse_(coarse), scan_(scan) {}
    bool rowCounts(SimdPath path, int index, int16_t* counts, const std::atomic<bool>* stop) const override {
        return rowsCounts(path, &index, &counts, 1, stop);
    }
    int rowsTogether() const override { return scan_.rowsTogether(); }
    bool rowsCounts(SimdPath path, const int* indices, int16_t* const* counts, int n,
                    const std::atomic<bool>* stop) const override {
        std::vector<int> rows;
        std::vector<int16_t*> into;
        for (int i = 0; i < n; ++i) {
            const int index = indices[i];
            if (index >= coarse_.count && coarse_.indexOf(rowAt(index)) >= 0) continue;
            rows.push_back(index < coarse_.count ? coarse_.row(index) : rowAt(index));
            into.push_back(counts[i]);
        }
        return rows.empty() || scan_.rowsCounts(path, rows.data(), into.data(), static_cast<int>(rows.size()), stop);
    }
    // The workers' scan: their own rows, one after another.
    ScanPlan scanPlan() const {
        ScanPlan counting = plan_;
        counting.source = this;
        counting.firstRow = 0;
        counting.step = 1;
        counting.rowCount = plan_.rowCount + coarse_.count;
        return counting;
    }

private:
    // The row of the plan at a place of the workers' scan past the coarse rows.
    int rowAt(int index) const { return plan_.firstRow + (index - coarse_.count) * plan_.step; }

    ScanPlan plan_;
    CoarseRows coarse_;
    const deep::DeepScan& scan_;
};

// The rows of a picture counted before, in scan order, given again as a row source.
class CountedRows final : public RowSource {
public:
    CountedRows(const int16_t* picture, const ScanPlan& plan) : picture_(picture), plan_(plan) {}
    bool rowCounts(SimdPath, int row, int16_t* counts, const std::atomic<bool>*) const override {
        const int index = (row - plan_.firstRow) / plan_.step;
        const int16_t* from = picture_ + static_cast<size_t>(index) * static_cast<size_t>(plan_.columns);
        std::copy(from, from + plan_.columns, counts);
        return true;
    }

private:
    const int16_t* picture_;
    ScanPlan plan_;
};

// A deep picture is coloured by its counts above its lowest one, which is known only once
// every row is counted: the rows are counted first, on the workers in scan order, then
// drawn. While they are counted each is shown in the colours of the counts above the
// lowest of a coarse pass, and the row readout follows the counting, so that a long count
// shows its progress; the final colours replace them once all are counted, and only those
// go to the file. A stop while they are counted ends the counting; the rows counted so far
// are drawn in their final colours and the render ends there.
void deepRowLoop(RenderContext& context, const ScanPlan& plan, bool saving, RowMemory memory,
                 const deep::DeepScan& scan) {
    // The coarse rows are counted by the same workers as the others, first: the workers go
    // on with the rows after them while the drawing thread waits for the coarse ones.
    const CoarseRows coarse(plan.rowCount, plan.columns);
    const CoarseRowsFirst order(plan, coarse, scan);
    RowPipeline rows(order.scanPlan(), context.pipeline, std::move(memory.counts));
    const size_t columns = static_cast<size_t>(plan.columns);
    std::vector<int16_t>& coarseCounts = memory.coarse;
    CountRange coarseRange;
    // Pending events run after each coarse row, so that a stop is seen.
    for (int i = 0; i < coarse.count && context.state.stopflag != 1; ++i) {
        const int16_t* counts = rows.nextRow();
        std::copy(counts, counts + columns, coarseCounts.data() + static_cast<size_t>(i) * columns);
        coarseRange.take(counts, plan.columns);
        context.report.rowCounted();
    }
    const int16_t previewLowest = coarseRange.lowest == INT16_MAX ? 1 : coarseRange.lowest;
    const int16_t previewOffset = static_cast<int16_t>(previewLowest - 1);
    int counted = 0;
    while (counted < plan.rowCount && context.state.stopflag != 1) {
        const int16_t* counts = rows.nextRow();
        const auto row = static_cast<int16_t>(plan.firstRow + counted * plan.step);
        if (const int index = coarse.indexOf(row); index >= 0)
            counts = coarseCounts.data() + static_cast<size_t>(index) * columns;
        std::copy(counts, counts + columns, memory.picture.get() + counted * columns);
        colourPreviewRow(counts, plan.columns, previewOffset, memory.colours.data());
        putRow(context.surface, plan, row, memory.colours.data());
        context.report.show(Readout::Row, signedText(row));
        ++counted;
        context.report.rowCounted();
    }
    rows.cancel();
    const int16_t* begin = memory.picture.get();
    const int16_t* end = begin + counted * columns;
    const int16_t lowest = counted > 0 && columns > 0 ? *std::min_element(begin, end) : 1;
    // Stopped while counting, every row counted is drawn; a stop that comes while the rows
    // are drawn ends the render after its row, as in any render, and the rows not drawn are
    // black again, as they are not in the file either.
    const bool countedAll = counted == plan.rowCount;
    // The counted rows are coloured and laid out for the file on workers, as a double
    // render's are, and drawn here in scan order.
    const CountedRows picture(memory.picture.get(), plan);
    ScanPlan drawing = plan;
    drawing.source = &picture;
    drawing.rowCount = counted;
    RowsDrawn outcome = drawFinishedRows(context, drawing, saving, std::move(*memory.drawing),
                                         static_cast<int16_t>(lowest - 1), countedAll);
    if (outcome.stopped) blackenRows(context.surface, plan, outcome.rows, counted);
    outcome.stopped = outcome.stopped || !countedAll;
    reportStop(context, plan, saving, outcome, "Deep render");
    // A view whose pixels all count the same is drawn in the colour of the lowest count,
    // black: it is said, so that it is not taken for a fault.
    if (!outcome.stopped && outcome.rows > 0 && columns > 0 && outcome.range.lowest == outcome.range.highest)
        context.report.message("Every pixel of this view counts " + plainText(outcome.range.lowest) +
                               ": the picture is one colour.");
}

constexpr const char* kNoOrbitMemory =
    "Deep render stopped: the memory for its reference orbits could not be had.";

// A word for the user when the view is deeper than double precision draws faithfully.
std::string doubleDepthNote(const ScanPlan& plan, const ViewEntry& view) {
    const std::string deeper = deeperThanFaithfulClause(view.xstr, view.xend, view.ystr, view.yend, plan.dx, plan.dy);
    if (deeper.empty()) return {};
    return "This view is " + deeper + ". The picture is drawn as always; switch the precision to "
           "\"Deep\" to draw it truly.";
}

// Whether a centre text names a number that a double does not keep: one whose shortest
// double text, the digits that read back to the same double, names another number. A
// number too small for a double's full precision (an underflow, read as 0 or nearly) has
// no digits a double could keep.
bool roundedByDouble(const std::string& text) {
    const double value = readNumber(text);
    if (std::fpclassify(value) != FP_NORMAL) return false;
    const std::string kept = exactDigits(value);
    const long bits =
        deep::bitsForDigits(std::max(deep::significantDigits(text), deep::significantDigits(kept))) + 64;
    return !(deep::readDeepNumber(text, bits) == deep::readDeepNumber(kept, bits));
}

// A word for the user when a render in double precision took a centre typed, or written by
// a deep render, with more digits than a double keeps.
std::string roundedCentreNote(const RenderRequest& request) {
    if (!roundedByDouble(request.xcenterText) && !roundedByDouble(request.ycenterText)) return {};
    return "The centre was rounded to double precision: its texts held more digits than a "
           "double keeps. Switch the precision to \"Deep\" before drawing to keep every digit.";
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

std::string deeperThanFaithfulClause(double xstr, double xend, double ystr, double yend, double dx, double dy) {
    const double units = neighbourUlps(xstr, xend, ystr, yend, dx, dy);
    if (!(units < kFaithfulUlps)) return {};
    // Past about 1e17 the pixels of a view lie closer than one unit: say so, not "0 units".
    const std::string apart = units >= 1 ? digits(std::floor(units)) + " units in the last place apart"
                                         : "less than one unit in the last place apart";
    return "deeper than double precision draws faithfully: its neighbouring pixels lie " + apart +
           ", fewer than 65536";
}

std::optional<Refusal> pictureRefusal(double picture) {
    if (!(picture < 0)) return std::nullopt;
    return Refusal{"Picture " + digits(picture) + " refused: picture numbers start at 0."};
}

void capPicture(ProgramState& state) {
    if (state.picture >= kLastPicture) state.picture = kLastPicture;
}

void Main(RenderContext& context, const RenderRequest& request) {
    ProgramState& state = context.state;
    RenderReport& report = context.report;
    Surface& surface = context.surface;
    ViewChoice choice = ChooseView(state, request, surface.ScaleWidth(), surface.ScaleHeight());
    if (choice.refusal) {
        report.message(choice.refusal->reason);
        report.setEndButton(EndButton::End);
        return;
    }
    std::optional<RowMemory> memory = reserveRows(context, choice.next.deep);
    if (!memory) {
        report.message("Render refused: the memory for drawing a picture of " +
                       digits(state.xmax) + " x " + digits(state.ymax) +
                       " pixels could not be had.");
        report.setEndButton(EndButton::End);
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
        if (std::string note = roundedCentreNote(request); !note.empty()) report.message(note);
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
    report.setEndButton(EndButton::End);
    if (saving) context.file.close(report);
}

}  // namespace quorvane
