// The choice of the next view, through the panel's texts and handlers as a user drives
// them: the worked zooms, the picture history and the recall of earlier pictures.
#include <gtest/gtest.h>

#include "engine/navigation.h"
#include "support/case_names.h"
#include "support/session.h"

namespace quorvane {
namespace {

using testing::Session;

// Drives the choice of the next view with scripts of presses, typed texts and clicks, then checks
// the view table, the picture counters and the panel's texts. Each Session starts afresh with the
// whole view in entry 1, x from -2.8 to 1.8 and y from -2.3 to 2.3, and the commands of one script
// build on each other's state. The expected limits follow from that view's side of 4.6 divided by
// the amplification. The last part runs a table of requests that must be refused without touching
// the history.
void expectEntry(const ViewEntry& e, double xstr, double xend, double ystr, double yend,
                 double ampl) {
    // Half a unit in the sixth decimal, the precision to which the rounded limits below are
    // written.
    EXPECT_NEAR(e.xstr, xstr, 5e-7);
    EXPECT_NEAR(e.xend, xend, 5e-7);
    EXPECT_NEAR(e.ystr, ystr, 5e-7);
    EXPECT_NEAR(e.yend, yend, 5e-7);
    EXPECT_EQ(e.ampl, ampl);
}

// The corners are fractions of the display, so 0 to 1 on both axes is the whole picture. Checked
// after a render, this shows that the points which asked for it have been used up.
void expectNoSelection(const Session& s) {
    EXPECT_EQ(s.text(Box::Txp1), " 0");
    EXPECT_EQ(s.text(Box::Typ1), " 0");
    EXPECT_EQ(s.text(Box::Txp2), " 1");
    EXPECT_EQ(s.text(Box::Typ2), " 1");
}

// On the display's 500 pixels, 350 and 150 are 0.7 and 0.3 of the view, so the centre is -2.8 +
// 0.7 × 4.6 = 0.42 and -2.3 + 0.3 × 4.6 = -0.92. Several tests start from this zoom.
const char* kZoomOnOnePoint = "press 350 150\ntype TAmpl 4\nclick Command_Start\n";

TEST(Navigation, ZoomOnOnePoint) {
    Session s;
    s.run(kZoomOnOnePoint);
    // The side is 4.6 / 4 = 1.15, so the limits lie 0.575 either side of the centre.
    expectEntry(s.entry(2), -0.155, 0.995, -1.495, -0.345, 4);
    EXPECT_EQ(s.state().picture, 2);
    EXPECT_EQ(s.state().maxpicture, 2);
    EXPECT_EQ(s.state().lastpicture, 2);
    EXPECT_EQ(s.state().curampl, 4);
    EXPECT_EQ(s.text(Box::Tpicture), "2");
    EXPECT_EQ(s.text(Box::TAmpl), "4");
    EXPECT_EQ(s.text(Box::Txcenter), " 0.42");
    EXPECT_EQ(s.text(Box::Tycenter), "-0.92");
    expectNoSelection(s);
}

TEST(Navigation, ZoomIntoTwoPoints) {
    Session s;
    s.run("press 100 100\npress 300 200\nclick Command_Start\n");
    // The points span 1.84 by 0.92. A square of the same area has the side 1.301076, and 4.6 /
    // 1.301076 is about 3.54, which is held as the whole number 4.
    expectEntry(s.entry(2), -1.610538, -0.309462, -1.570538, -0.269462, 4);
    EXPECT_EQ(s.state().picture, 2);
    EXPECT_EQ(s.state().maxpicture, 2);
    EXPECT_NEAR(s.state().xcenter, -0.96, 1e-12);
    EXPECT_NEAR(s.state().ycenter, -0.92, 1e-12);
    expectNoSelection(s);
}

TEST(Navigation, TypedCentreOnTheFirstRenderReplacesPictureOne) {
    Session s;
    s.run("type TAmpl 10\nclick Command_Start\n");
    // The side is 0.46 around the starting centre of -0.5 and 0.
    expectEntry(s.entry(1), -0.73, -0.27, -0.23, 0.23, 10);
    // Entry 0 keeps the whole view when picture 1 is replaced.
    expectEntry(s.entry(0), -2.8, 1.8, -2.3, 2.3, 0);
    EXPECT_EQ(s.state().picture, 1);
    EXPECT_EQ(s.state().lastpicture, 1);
    EXPECT_EQ(s.state().curampl, 10);
}

TEST(Navigation, TypedCentreStartsANewPictureOrReplacesTheCurrentOne) {
    Session deeper;
    deeper.run(std::string(kZoomOnOnePoint) +
               "type Txcenter 0.3\ntype Tycenter -0.6\ntype TAmpl 10\nclick Command_Start\n");
    // Amplification 10 is above the 4 last drawn, so the view goes into a new picture.
    expectEntry(deeper.entry(3), 0.07, 0.53, -0.83, -0.37, 10);
    EXPECT_EQ(deeper.state().picture, 3);
    EXPECT_EQ(deeper.state().maxpicture, 3);

    Session out;
    out.run(std::string(kZoomOnOnePoint) +
            "type Txcenter 0.42\ntype Tycenter -0.92\ntype TAmpl 2\nclick Command_Start\n");
    // Amplification 2 is below the 4 last drawn, so picture 2 is overwritten, with a side of 2.3.
    expectEntry(out.entry(2), -0.73, 1.57, -2.07, 0.23, 2);
    EXPECT_EQ(out.state().picture, 2);
    EXPECT_EQ(out.state().maxpicture, 2);
    EXPECT_EQ(out.state().curampl, 2);
}

TEST(Navigation, OnePointAtTheSameAmplificationReplacesThePicture) {
    Session s;
    s.run(std::string(kZoomOnOnePoint) + "press 250 250\ntype TAmpl 4\nclick Command_Start\n");
    // The view comes out the same as before, so it is the counters that show no third picture was
    // started.
    EXPECT_EQ(s.state().picture, 2);
    EXPECT_EQ(s.state().maxpicture, 2);
    // Centred on the middle of picture 2, with entry 1's size divided by 4.
    expectEntry(s.entry(2), 0.42 - 0.575, 0.42 + 0.575, -0.92 - 0.575, -0.92 + 0.575, 4);
}

TEST(Navigation, SquareKeepsCentreAndAreaAtTheDisplaysAspect) {
    ProgramState state;
    state.scalewidth = 600;
    state.scaleheight = 400;
    double x1 = 0.2, x2 = 0.6, y1 = 0.2, y2 = 0.4;
    // The corners are changed in place. The area is 0.4 × 0.2 = 0.08 and the aspect 600 / 400 =
    // 1.5, so the width becomes √(0.08 × 1.5) = 0.346410 and the height 0.230940, around the
    // centre 0.4, 0.3.
    Square(x1, x2, y1, y2, state);
    EXPECT_NEAR(x1, 0.226795, 5e-7);
    EXPECT_NEAR(x2, 0.573205, 5e-7);
    EXPECT_NEAR(y1, 0.184530, 5e-7);
    EXPECT_NEAR(y2, 0.415470, 5e-7);
}

TEST(Navigation, TwoPointsAlwaysStartANewPictureMeasuredAgainstEntryZero) {
    Session s;
    // Zoom by 4 on the centre, then take the middle quarter of the picture's area: the
    // new view is a 64th of entry 0, so its amplification is 8 whatever curampl holds.
    s.run("press 250 250\ntype TAmpl 4\nclick Command_Start\n"
          "press 125 125\npress 375 375\nclick Command_Start\n");
    EXPECT_EQ(s.state().picture, 3);
    // The side goes from 4.6 to 1.15 and then to 0.575, and 4.6 / 0.575 is 8.
    EXPECT_EQ(s.entry(3).ampl, 8);
    EXPECT_EQ(s.text(Box::TAmpl), "8");
}

TEST(Navigation, RecallingAPictureShowsItsCentreAndAmplification) {
    Session s;
    s.run(std::string(kZoomOnOnePoint) + "type Tpicture 1\n");
    EXPECT_EQ(s.state().picture, 1);
    EXPECT_EQ(s.text(Box::Txcenter), "-0.5");
    EXPECT_EQ(s.text(Box::Tycenter), " 0");
    EXPECT_EQ(s.text(Box::TAmpl), "1");  // plain form: no leading blank

    // Redrawn without a selection: its amplification 1 is compared with curampl 4, so
    // picture 1 is replaced rather than a new picture started.
    Session redraw;
    redraw.run(std::string(kZoomOnOnePoint) + "type Tpicture 1\nclick Command_Start\n");
    EXPECT_EQ(redraw.state().picture, 1);
    // Going back to picture 1 and redrawing it does not shorten the history: picture 2 still
    // counts.
    EXPECT_EQ(redraw.state().maxpicture, 2);
    EXPECT_EQ(redraw.state().curampl, 1);
}

TEST(Navigation, AnUnwrittenEntryShowsZeroCentreAndEmptyAmplification) {
    Session s;
    // Typing 3 moves the current number without drawing, so the zoom lands in entry 4 and entry 2
    // stays unwritten until it is recalled here.
    s.run("type Tpicture 3\npress 350 150\ntype TAmpl 2\nclick Command_Start\ntype Tpicture 2\n");
    EXPECT_EQ(s.state().maxpicture, 4);
    EXPECT_EQ(s.entry(4).ampl, 2);
    EXPECT_EQ(s.text(Box::Txcenter), " 0");
    EXPECT_EQ(s.text(Box::Tycenter), " 0");
    EXPECT_EQ(s.text(Box::TAmpl), "");
}

TEST(Navigation, PictureNumbersRoundHalfToEvenAndCapAtForty) {
    Session half;
    half.run(std::string(kZoomOnOnePoint) + "type Tpicture 2.5\n");
    // Rounding halves upwards would have given 3.
    EXPECT_EQ(half.state().picture, 2);

    Session capped;
    capped.run("type Tpicture 45\nclick Command_Start\n");
    EXPECT_EQ(capped.state().picture, 40);
    // The count jumps to 40 although the pictures from 2 to 39 were never drawn.
    EXPECT_EQ(capped.state().maxpicture, 40);
    EXPECT_EQ(capped.text(Box::Tpicture), "40");
    expectEntry(capped.entry(40), -2.8, 1.8, -2.3, 2.3, 1);
}

TEST(Navigation, NoEntryBeyondForty) {
    Session s;
    // From picture 40 a two-point zoom replaces picture 40, computed from picture 40.
    s.run("type Tpicture 40\nclick Command_Start\npress 100 100\npress 300 200\n"
          "click Command_Start\n");
    EXPECT_EQ(s.state().picture, 40);
    EXPECT_EQ(s.state().maxpicture, 40);
    // The same limits as in ZoomIntoTwoPoints, since picture 40 held the whole view before the
    // zoom.
    expectEntry(s.entry(40), -1.610538, -0.309462, -1.570538, -0.269462, 4);
}

// The message is only a part of what the program prints, enough to tell the reasons apart.
struct RefusedRequest {
    const char* script;
    const char* message;
};

// GoogleTest finds this through the type's namespace and shows the script for a failing case
// instead of the struct's raw bytes.
void PrintTo(const RefusedRequest& c, std::ostream* out) { *out << c.script; }

// Text that is no number counts as amplification 0, and the second corner must lie beyond the
// first, so equal corners are refused too. In the last row 4.6 / 1e-308 is 4.6e308, more than a
// double can hold.
const RefusedRequest kRefusedRequests[] = {
    {"type TAmpl 0\nclick Command_Start\n", "Amplification 0"},
    {"press 250 250\ntype TAmpl abc\nclick Command_Start\n", "Amplification 0"},
    {"type Txp1 0.5\ntype Txp2 0.2\nclick Command_Start\n", "Selection refused"},
    {"type Txp1 0.5\ntype Txp2 0.5\nclick Command_Start\n", "Selection refused"},
    {"type Tpicture 5\npress 100 100\npress 300 200\nclick Command_Start\n",
     "has no area"},
    {"type Tpicture -1\nclick Command_Start\n", "Picture -1 refused"},
    {"type Txcenter 1e308\ntype TAmpl 1e-308\nclick Command_Start\n", "not a finite"},
};

// Each refused request is a test of its own, named by its number and what it is told.
class NavigationRefusedRequest : public ::testing::TestWithParam<RefusedRequest> {};

TEST_P(NavigationRefusedRequest, LeavesHistoryAndSelection) {
    const RefusedRequest& c = GetParam();
    Session s;
    s.run(c.script);
    EXPECT_NE(s.err.str().find(c.message), std::string::npos) << c.script << s.err.str();
    EXPECT_EQ(s.state().maxpicture, 1) << c.script;
    // Still 0 because no picture has been drawn in this session.
    EXPECT_EQ(s.state().lastpicture, 0) << c.script;
    expectEntry(s.entry(1), -2.8, 1.8, -2.3, 2.3, 1);
    EXPECT_EQ(s.text(Box::TY), "0") << c.script;  // nothing drawn
    EXPECT_EQ(s.program().caption(Caption::Command_End), "End");
}

INSTANTIATE_TEST_SUITE_P(RefusedRequests, NavigationRefusedRequest, ::testing::ValuesIn(kRefusedRequests),
                         [](const ::testing::TestParamInfo<RefusedRequest>& info) {
                             // Two of the messages occur twice in the table, so the row's number
                             // is needed to keep the test names distinct.
                             return testing::numberedCaseName(info.index, info.param.message);
                         });

}  // namespace
}  // namespace quorvane
