// The render driver with recording fakes around it: scan order, per-row texts, the stop
// after the row in which Stop was pressed, and the counts of a tiny picture computed here
// by a loop of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "engine/colour_ramp.h"
#include "engine/render.h"
#include "engine/state.h"
#include "engine/surface.h"
#include "engine/text_forms.h"

namespace quorvane {
namespace {

struct Recorder : RenderReport, Clock, PictureSink {
    ProgramState state;
    Surface surface;
    RenderRequest request;
    std::map<Readout, std::string> shown;
    std::vector<std::pair<Readout, std::string>> writes;
    EndButton endButton = EndButton::Stop;
    std::vector<std::string> messages;
    std::vector<std::vector<uint32_t>> savedRows;
    bool closed = false;
    int pumps = 0;
    std::function<void(int)> onPump;  // given the number of the pump, from 0
    float now = 100;
    PipelineOptions pipeline;

    Recorder(int width, int height) {
        surface.setScale(static_cast<float>(width), static_cast<float>(height));
        state.xmax = width;
        state.ymax = height;
        state.ViewTable[0] = state.ViewTable[1] = {-2.8, 1.8, -2.3, 2.3, 1, true, {}};
        state.picture = 1;
        state.maxpicture = 1;
        state.curampl = 1;
        request.amplification = 1;
        request.xcenter = -0.5;
    }
    void render() { render(*this); }
    void render(Clock& clock) {
        RenderContext context{state, *this, surface, clock, *this, pipeline};
        Main(context, request);
    }
    std::vector<std::string> writesTo(Readout readout) const {
        std::vector<std::string> out;
        for (const auto& [r, t] : writes)
            if (r == readout) out.push_back(t);
        return out;
    }
    std::string text(Readout readout) const {
        auto it = shown.find(readout);
        return it == shown.end() ? std::string() : it->second;
    }

    void show(Readout readout, const std::string& t) override {
        shown[readout] = t;
        writes.emplace_back(readout, t);
    }
    void setEndButton(EndButton button) override { endButton = button; }
    void message(const std::string& t) override { messages.push_back(t); }
    void rowStarting() override {
        if (onPump) onPump(pumps);
        ++pumps;
    }
    float secondsSinceMidnight() override { return now += 1.5f; }
    bool BinaryFile_Init(const PictureTarget& target, const PictureView&, MessageSink&) override {
        return target.saving;
    }
    void appendRow(const uint32_t* colours, int count, MessageSink&) override {
        savedRows.emplace_back(colours, colours + count);
    }
    void close(MessageSink&) override { closed = true; }
};

// The map and its escape test written out again, independently of the engine's loop.
int referenceCount(double x, double y) {
    for (int n = 1;; ++n) {
        const double a = x * x, b = 0.9 * y, c = 1 - b, d = a * c;
        const double e = y * y, f = 0.9 * x, g = 1 - f, h = e * g;
        const double xn = (d - h) + (-0.7);
        const double yn = ((2 * y) * x) + 0.27;
        x = xn;
        y = yn;
        if (!((x * x) + (y * y) < 20) || n == 32767) return n;
    }
}

TEST(Render, TinyPictureMatchesAnIndependentLoop) {
    Recorder r(7, 5);
    r.render();
    const ColourTable table(SETTABLES());
    const double dx = (1.8 - -2.8) / 7, dy = (2.3 - -2.3) / 5;
    int highest = 0;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 7; ++column) {
            const int n = referenceCount(-2.8 + column * dx, -2.3 + row * dy);
            highest = std::max(highest, n);
            EXPECT_EQ(r.surface.colourAt(column, row), table[static_cast<int16_t>(n)])
                << column << "," << row;
        }
    EXPECT_EQ(r.text(Readout::CountMax), std::to_string(highest));
    EXPECT_EQ(r.endButton, EndButton::End);
}

TEST(Surface, ALargeSurfaceIsOpaqueBlackAllOverWhenSized) {
    // Large enough to be filled on several threads, in shares that do not divide it evenly;
    // sized again smaller after a picture, and larger; sized twice with nothing between.
    Surface surface;
    for (const auto& [width, height] : {std::pair{1501, 1203}, std::pair{999, 1100}, std::pair{1700, 1301}}) {
        ASSERT_TRUE(surface.setScale(static_cast<float>(width), static_cast<float>(height)));
        const uint32_t* pixels = surface.pixels();
        const size_t count = static_cast<size_t>(width) * height;
        EXPECT_EQ(std::count(pixels, pixels + count, Surface::kOpaque), static_cast<std::ptrdiff_t>(count))
            << width << " x " << height;
        std::fill(surface.rowPixels(0), surface.rowPixels(0) + count, 0xFF123456u);
        ASSERT_TRUE(surface.setScale(static_cast<float>(width), static_cast<float>(height)));
    }
    // Rows drawn on a surface whose black is not stored yet, a row written whole among
    // them and rows prepared from other threads: the rows drawn stay, every other pixel
    // reads black, and a clear makes it black all over.
    const size_t count = static_cast<size_t>(surface.width()) * surface.height();
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "a row written whole first" : "a row drawn first");
        ASSERT_TRUE(surface.setScale(1700, 1301));
        surface.Cls();
        std::thread preparing([&] {
            for (int row = 0; row < surface.height(); row += 3) surface.prepareRow(row);
        });
        preparing.join();
        std::fill_n(whole ? surface.rowToOverwrite(1) : surface.rowPixels(1), surface.width(), 0xFF123456u);
        std::fill_n(surface.rowToOverwrite(surface.height() - 1), surface.width(), 0xFF654321u);
        EXPECT_EQ(surface.colourAt(5, 1), 0x123456u);
        EXPECT_EQ(surface.colourAt(surface.width() - 1, surface.height() - 1), 0x654321u);
        EXPECT_EQ(surface.colourAt(5, 0), 0u);
        EXPECT_EQ(std::count(surface.pixels(), surface.pixels() + count, Surface::kOpaque),
                  static_cast<std::ptrdiff_t>(count) - 2 * surface.width());
        surface.Cls();
        EXPECT_EQ(std::count(surface.pixels(), surface.pixels() + count, Surface::kOpaque),
                  static_cast<std::ptrdiff_t>(count));
    }
}

TEST(Render, UnsavedScansTopDownSavedBottomUp) {
    Recorder down(4, 3);
    down.render();
    EXPECT_EQ(down.writesTo(Readout::Row), (std::vector<std::string>{" 0", " 1", " 2"}));
    EXPECT_TRUE(down.savedRows.empty());
    EXPECT_FALSE(down.closed);

    Recorder up(4, 3);
    up.request.file.saving = true;
    up.render();
    EXPECT_EQ(up.writesTo(Readout::Row), (std::vector<std::string>{" 2", " 1", " 0"}));
    ASSERT_EQ(up.savedRows.size(), 3u);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(up.savedRows[2 - row][column], up.surface.colourAt(column, row));
    EXPECT_TRUE(up.closed);
}

// A deep render counts its rows before it draws any: the row readout runs through the
// rows twice, in scan order, first as they are counted, then as they are drawn.
TEST(Render, DeepRowReadoutFollowsTheCountingThenTheDrawing) {
    Recorder r(4, 3);
    r.request.deep = true;
    r.request.xcenterText = "-0.5";
    r.request.ycenterText = "0";
    r.render();
    EXPECT_EQ(r.writesTo(Readout::Row), (std::vector<std::string>{" 0", " 1", " 2", " 0", " 1", " 2"}));
    EXPECT_EQ(r.pumps, 3);
    EXPECT_EQ(r.endButton, EndButton::End);
}

// A deep render's picture is the same whether its rows are counted on the drawing thread
// or on workers, which count the few rows that set the preview's colours first and are
// given those rows' counts again in their place in the scan.
TEST(Render, DeepRenderOnWorkersIsTheDrawingThreadsPicture) {
    const auto deepRender = [](int threads) {
        auto r = std::make_unique<Recorder>(16, 20);
        r->request.deep = true;
        r->request.xcenterText = "-0.5";
        r->request.ycenterText = "0";
        r->request.file.saving = true;
        r->pipeline.threads = threads;
        r->pipeline.minPixelsForWorkers = 0;
        r->render();
        return r;
    };
    const auto alone = deepRender(0);
    const auto onWorkers = deepRender(3);
    ASSERT_EQ(alone->savedRows.size(), 20u);
    EXPECT_NE(alone->savedRows.front(), alone->savedRows[10]);
    EXPECT_EQ(onWorkers->savedRows, alone->savedRows);
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 16; ++column)
            EXPECT_EQ(onWorkers->surface.colourAt(column, row), alone->surface.colourAt(column, row));
}

TEST(Render, TextsOfARenderInOrder) {
    Recorder r(3, 2);
    r.render();
    // The time shows 0 while the rows are drawn, then the elapsed seconds (two clock
    // readings 1.5 s apart), and the highest count is shown at the start and after each row.
    EXPECT_EQ(r.writesTo(Readout::Time), (std::vector<std::string>{" 0", " 1.5"}));
    const auto counts = r.writesTo(Readout::CountMax);
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0], "0");
    EXPECT_EQ(r.pumps, 2);
}

TEST(Render, StopEndsTheRenderAfterTheRowItWasPressedIn) {
    Recorder r(5, 10);
    r.request.file.saving = true;
    r.onPump = [&](int pump) {
        if (pump == 3) r.state.stopflag = 1;
    };
    r.render();
    EXPECT_EQ(r.pumps, 4);
    EXPECT_EQ(r.savedRows.size(), 4u);  // rows 9 to 6, the last in full
    EXPECT_EQ(r.writesTo(Readout::Row).back(), " 6");
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.endButton, EndButton::End);
    EXPECT_EQ(r.surface.colourAt(0, 5), 0u);  // rows above were never drawn
}

TEST(Render, ElapsedTimeAcrossMidnightAndCutToHundredths) {
    Recorder r(1, 1);
    int reading = 0;  // the first reading is 86399 s, the second 0.5 s past midnight
    struct ClockOverride : Clock {
        int* reading;
        float secondsSinceMidnight() override { return (*reading)++ == 0 ? 86399.0f : 0.5f; }
    } clock;
    clock.reading = &reading;
    r.render(clock);
    EXPECT_EQ(r.text(Readout::Time), " 1.5");
}

TEST(Render, RefusedRenderChangesNothing) {
    Recorder r(4, 4);
    r.request.amplification = 0;
    r.surface.PSet(1, 1, 0x123456);
    const auto before = r.state.ViewTable;
    r.render();
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("Amplification 0"), std::string::npos);
    EXPECT_TRUE(r.writes.empty());
    EXPECT_EQ(r.pumps, 0);
    EXPECT_EQ(r.surface.colourAt(1, 1), 0x123456u);
    EXPECT_EQ(r.endButton, EndButton::End);
    for (int k = 0; k < kViewCount; ++k) EXPECT_EQ(r.state.ViewTable[k].xstr, before[k].xstr);
}

TEST(Render, NonFiniteStepIsRefused) {
    Recorder r(4, 4);
    r.request.amplification = 1e-320;  // the base size divided by it overflows
    r.render();
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("not a finite number"), std::string::npos);
    EXPECT_EQ(r.state.picture, 1);
    EXPECT_TRUE(r.writes.empty());
}

}  // namespace
}  // namespace quorvane
