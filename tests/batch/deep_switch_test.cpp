// The precision switch LDeep through the headless program: its caption in `show`, deep
// centre texts and navigation, texts read back, the view table's deep centres, file names
// with every digit of the centre, the word on views deeper than double draws faithfully.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/batch_child.h"
#include "support/bitmap_reader.h"
#include "support/files.h"
#include "engine/colour_ramp.h"
#include "engine/deep/real.h"
#include "engine/surface.h"
#include "support/messages.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using deep::Real;
using testing::Session;

// A point of the set, to about 1e-43.
const std::string kInletX = "-0.674142096889396861399387601038445061109868977304660590079605";
const std::string kInletY = "0.176126776477694977771993022712007711168747243120567710766267";

// What a deep render of a view whose pixels all count 128 says.
const std::string kUniform128 = "Every pixel of this view counts 128: the picture is one colour.\n";

std::string typedView(const std::string& x, const std::string& y, const std::string& a) {
    return "type Txcenter " + x + "\ntype Tycenter " + y + "\ntype TAmpl " + a + "\n";
}

Real valueOf(const std::string& text) { return *Real::read(text.substr(text.find_first_not_of(' ')), 512); }

int significantDigits(const std::string& text) {
    int count = 0;
    bool leading = true;
    for (char c : text) {
        if (c == 'e') break;
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++count;
    }
    return count;
}

TEST(DeepSwitch, ShownLastBySwitchedByAClickAndDoubleAtStartUp) {
    Session session;
    EXPECT_EQ(session.run("show\nclick LDeep\nshow\nclick\tLDeep\nshow\n"), 0);
    const std::string out = session.out.str();
    const std::string first = out.substr(0, out.find("Tpicture=", 1));
    EXPECT_NE(first.find("LFIO=No\nLDeep=Double\n"), std::string::npos) << first;
    EXPECT_EQ(first.substr(first.size() - std::string("LDeep=Double\n").size()), "LDeep=Double\n");
    EXPECT_NE(out.find("LFIO=No\nLDeep=Deep\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - std::string("LDeep=Double\n").size()), "LDeep=Double\n");
}

// The values shown in NAME by every `show` of a run, in order.
std::vector<std::string> shownIn(const std::string& out, const std::string& name) {
    std::vector<std::string> texts;
    for (const std::string& line : testing::linesOf(out))
        if (line.rfind(name + "=", 0) == 0) texts.push_back(line.substr(name.size() + 1));
    return texts;
}

// Twelve clicks, each zooming by another thousand, reach amplification 1e36. Each centre
// is the point clicked on the picture before, computed in deep precision from that
// picture's centre as its texts show it: to a thousandth of a pixel at every depth. The
// view table keeps each deep centre.
TEST(DeepNavigation, TwelveZoomsByAThousandKeepEveryDigit) {
    Session session;
    std::string script = "type Tsize 16\nclick LDeep\nshow\n";
    for (int k = 1; k <= 12; ++k)
        script += "type TAmpl 1e" + std::to_string(3 * k) + "\npress 10 6\nclick Command_Start\nshow\n";
    EXPECT_EQ(session.run(script + "type Tpicture 6\nshow\n"), 0) << session.err.str();
    const std::string out = session.out.str();
    const std::vector<std::string> amplifications = shownIn(out, "TAmpl");
    ASSERT_EQ(amplifications.size(), 14u);
    EXPECT_EQ(amplifications[12], "1e+36");
    EXPECT_EQ(shownIn(out, "Tpicture")[12], "13");
    const std::vector<std::string> xs = shownIn(out, "Txcenter"), ys = shownIn(out, "Tycenter");
    // The start-up view's double bounds, and each picture's double half sizes.
    const double bw = 1.8 - (-2.8), bh = 2.3 - (-2.3);
    const auto clicked = [](const Real& from, const Real& to, double fraction) {
        return from + (to - from) * fraction;
    };
    for (int k = 1; k <= 12; ++k) {
        Real x = clicked(Real(-2.8, 512), Real(1.8, 512), 0.625);
        Real y = clicked(Real(-2.3, 512), Real(2.3, 512), 0.375);
        if (k > 1) {
            const double a = std::pow(10.0, 3 * (k - 1));
            const Real xc = valueOf(xs[k - 1]), yc = valueOf(ys[k - 1]);
            x = clicked(xc - (bw / 2) / a, xc + (bw / 2) / a, 0.625);
            y = clicked(yc - (bh / 2) / a, yc + (bh / 2) / a, 0.375);
        }
        const double pixel = bw / std::pow(10.0, 3 * k) / 16;
        EXPECT_LT(std::fabs((valueOf(xs[k]) - x).toDouble()), 1e-3 * pixel) << k << ": " << xs[k];
        EXPECT_LT(std::fabs((valueOf(ys[k]) - y).toDouble()), 1e-3 * pixel) << k << ": " << ys[k];
    }
    EXPECT_GE(significantDigits(xs[12]), 30) << xs[12];
    // Picture 6 (amplification 1e15) recalled by its number shows its own deep centre.
    EXPECT_EQ(amplifications[13], "1e+15");
    EXPECT_EQ(xs[13], xs[5]);
    EXPECT_EQ(ys[13], ys[5]);
}

// A render with nothing selected reads the centre texts with all their digits: the texts a
// deep render wrote draw the same picture again, and the texts stay as they were.
TEST(DeepNavigation, CentreTextsReadBackToTheSamePicture) {
    testing::TempDir dir;
    const testing::Outcome outcome = testing::runBatchScript(
        "type Tsize 24\nclick LDeep\n" + typedView(kInletX, kInletY, "1e30") +
            "click Command_Start\nshow\nsnapshot first.bmp\nclick Command_Start\nshow\n"
            "snapshot second.bmp\n",
        dir.path);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const size_t second = outcome.out.find("Tpicture=", 1);
    const auto centres = [](const std::string& shown) {
        return shown.substr(shown.find("Txcenter="), shown.find("Tdirname=") - shown.find("Txcenter="));
    };
    EXPECT_EQ(centres(outcome.out.substr(0, second)), centres(outcome.out.substr(second)));
    for (const char* name : {"Txcenter", "Tycenter"}) {
        const std::string text = shownIn(outcome.out, name)[0];
        EXPECT_GE(significantDigits(text), 30) << text;
    }
    const std::string first = testing::readFile(dir.path / "first.bmp");
    EXPECT_EQ(first, testing::readFile(dir.path / "second.bmp"));
    // A deep picture is coloured above its lowest count: it holds that count's black and
    // more than one colour, and Counter Max shows the true highest count.
    const testing::BitmapHeader header = testing::readBitmapHeader(first);
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 0; x < 24; ++x) colours.insert(testing::pixelOf(first, header, x, y));
    EXPECT_TRUE(colours.count(0));
    EXPECT_GT(colours.size(), 2u);
    const size_t at = outcome.out.find("Tcountmax=") + 10;
    EXPECT_GT(std::stoi(outcome.out.substr(at)), 1500);
}

// A typed centre of few digits is that number at any depth: read to the precision of the
// view, not to a fixed one (0.1 read to 128 bits lies 1e-40 off, some 1e58 pixels at 1e100),
// so the texts after the render are the typed ones.
TEST(DeepNavigation, TypedCentreOfFewDigitsIsThatNumberAtAnyDepth) {
    const struct {
        const char *x, *y, *amplification;
    } views[] = {{"0.3", "-0.5", "1e60"}, {"-1.25", "0.1", "1e100"}, {"2.5", "-3", "1e40"}};
    for (const auto& v : views) {
        Session session;
        EXPECT_EQ(session.run("type Tsize 24\nclick LDeep\n" + typedView(v.x, v.y, v.amplification) +
                              "click Command_Start\nshow\n"),
                  0)
            << session.err.str();
        const std::string out = session.out.str();
        const auto signedForm = [](const std::string& t) { return t[0] == '-' ? t : " " + t; };
        EXPECT_EQ(shownIn(out, "Txcenter")[0], signedForm(v.x)) << v.amplification;
        EXPECT_EQ(shownIn(out, "Tycenter")[0], signedForm(v.y)) << v.amplification;
    }
}

// Two corners zoom in deep precision at any depth: the new view's amplification and centre
// come from the deep bounds, whose double forms at 1e30 are all one number (once refused as
// a view with no area) and at 1e14 a few hundred units in the last place wide (once 0.2 %
// off in the amplification).
TEST(DeepNavigation, TwoCornersZoomAtAnyDepth) {
    for (const double a : {1e14, 1e30}) {
        Session session;
        char amplification[32];
        std::snprintf(amplification, sizeof amplification, "%g", a);
        EXPECT_EQ(session.run("type Tsize 40\nclick LDeep\n" + typedView("0.3", "-0.4", amplification) +
                              "click Command_Start\npress 10 12\npress 30 26\nclick Command_Start\nshow\n"),
                  0);
        EXPECT_EQ(session.err.str(), kUniform128 + kUniform128) << a;
        const std::string out = session.out.str();
        EXPECT_EQ(shownIn(out, "Tpicture")[0], "2") << a;
        // The corners span 0.5 x 0.35 of the picture, squared about their centre.
        const double expected = a / std::sqrt(0.175);
        EXPECT_NEAR(std::stod(shownIn(out, "TAmpl")[0]) / expected, 1, 1e-9) << a;
        const double pixel = 4.6 / expected / 40;
        const Real x = valueOf(shownIn(out, "Txcenter")[0]), y = valueOf(shownIn(out, "Tycenter")[0]);
        // Their centre: x in the middle of the picture, y 0.05 of its half height above it.
        EXPECT_LT(std::fabs((x - valueOf("0.3")).toDouble()), 1e-3 * pixel) << a;
        EXPECT_LT(std::fabs((y - (valueOf("-0.4") + Real(2.3 / a, 512) * -0.05)).toDouble()), 1e-3 * pixel)
            << a << " " << shownIn(out, "Tycenter")[0];
    }
}

// One point zooms in deep precision from a typed deep view: the view is entry 1, whose size
// the amplification divides, and at 1e30 its double bounds are all one number (once
// refused as a view whose pixels are 0 apart). The clicked point, a quarter of the picture
// left of its centre and as far below, becomes the centre.
TEST(DeepNavigation, OnePointZoomsFromATypedDeepView) {
    Session session;
    EXPECT_EQ(session.run("type Tsize 40\nclick LDeep\n" + typedView("0.3", "-0.4", "1e30") +
                          "click Command_Start\ntype TAmpl 1000\ndblclick 10 30\nshow\n"),
              0);
    EXPECT_EQ(session.err.str(), kUniform128 + kUniform128);
    const std::string out = session.out.str();
    const double half = 2.3 / 1e30;
    const double pixel = 2 * half / 1000 / 40;
    const Real x = valueOf(shownIn(out, "Txcenter")[0]), y = valueOf(shownIn(out, "Tycenter")[0]);
    EXPECT_LT(std::fabs((x - (valueOf("0.3") - Real(half / 2, 512))).toDouble()), 1e-3 * pixel)
        << shownIn(out, "Txcenter")[0];
    EXPECT_LT(std::fabs((y - (valueOf("-0.4") + Real(half / 2, 512))).toDouble()), 1e-3 * pixel)
        << shownIn(out, "Tycenter")[0];
}

// The start-up view's lowest count is 1, so its deep picture is the double one.
TEST(DeepRender, StartUpPictureIsTheDoublePicture) {
    Session doubled, deep;
    EXPECT_EQ(doubled.run("type Tsize 64\nclick Command_Start\n"), 0);
    EXPECT_EQ(deep.run("type Tsize 64\nclick LDeep\nclick Command_Start\n"), 0);
    const uint32_t* a = doubled.program().surface().pixels();
    const uint32_t* b = deep.program().surface().pixels();
    int differing = 0;
    for (int i = 0; i < 64 * 64; ++i) differing += a[i] != b[i];
    EXPECT_LE(differing, 4);
}

// Points beyond about 1e154, whose squares and derivatives overflow double, escape at
// their first pass: a view far out, or one so wide that its pixels are, is drawn whole
// in those counts (at most the pixel nearest the middle of the widest view lies within
// the circle).
TEST(DeepRender, ViewsOfPointsBeyondDoubleSquaresAreDrawn) {
    struct Case {
        const char* view;
        int notFirstPass;  // pixels that may take more than one pass
    };
    const Case cases[] = {
        {"type Tycenter 1e200\n", 0},
        {"type Txcenter -1e300\ntype Tycenter 1e300\n", 0},
        {"type TAmpl 1e-300\n", 1},
    };
    const uint32_t firstPass = colourTable()[1] | Surface::kOpaque;
    for (const Case& c : cases) {
        Session session;
        EXPECT_EQ(session.run(std::string("type Tsize 20\nclick LDeep\n") + c.view + "click Command_Start\n"), 0);
        // A view drawn wholly in the first pass's count says so.
        const bool uniform = session.err.str() == "Every pixel of this view counts 1: the picture is one colour.\n";
        EXPECT_TRUE(uniform || (c.notFirstPass > 0 && session.err.str().empty())) << c.view << session.err.str();
        EXPECT_EQ(session.text(Box::TY), " 19") << c.view;  // the last row was drawn
        const uint32_t* pixels = session.program().surface().pixels();
        EXPECT_LE(std::count_if(pixels, pixels + 20 * 20, [&](uint32_t p) { return p != firstPass; }),
                  c.notFirstPass) << c.view;
    }
}

TEST(DeepFiles, NameCarriesEveryDigitOfTheCentre) {
    testing::TempDir dir;
    const testing::Outcome outcome = testing::runBatchScript(
        "type Tdirname ./\ntype Tsize 16\nclick LFIO\nclick LDeep\n" +
            typedView(kInletX, kInletY, "1e20") + "click Command_Start\nshow\n",
        dir.path);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto shown = [&](const std::string& name) {
        const size_t at = outcome.out.find(name + "=") + name.size() + 1;
        return outcome.out.substr(at, outcome.out.find('\n', at) - at);
    };
    const std::string x = shown("Txcenter"), y = shown("Tycenter");
    EXPECT_GE(significantDigits(x), 27) << x;
    const std::string name = "Quorvane.1.16.1e+20.X" + x + ".Y" + y.substr(1) + ".BMP";
    EXPECT_TRUE(std::filesystem::exists(dir.path / name)) << name << "\n" << outcome.err;
}

// In Double a view deeper than double draws faithfully is drawn as always, with a word
// that suggests Deep; in Deep it is not said, and a view finer than the deep render
// resolves is refused with its depth.
TEST(DeepSwitch, DoubleSaysWhenAViewIsTooDeepForIt) {
    const auto messagesOf = [](const std::string& script) {
        Session session;
        EXPECT_EQ(session.run(script), 0);
        return session.err.str();
    };
    const std::string view = "type Tsize 16\n" + typedView(kInletX, kInletY, "1e14");
    const std::string tooDeep = messagesOf(view + "click Command_Start\n");
    EXPECT_NE(tooDeep.find("deeper than double precision draws faithfully"), std::string::npos) << tooDeep;
    EXPECT_NE(tooDeep.find("\"Deep\""), std::string::npos) << tooDeep;
    // Not too deep at 1e8; only the centre's digits beyond a double's are said to be lost.
    EXPECT_EQ(messagesOf("type Tsize 16\n" + typedView(kInletX, kInletY, "1e8") + "click Command_Start\n"),
              "The centre was rounded to double precision: its texts held more digits than a "
              "double keeps. Switch the precision to \"Deep\" before drawing to keep every digit.\n");
    EXPECT_EQ(messagesOf(view + "click LDeep\nclick Command_Start\n"), "");
    // Deeper still the pixels lie closer than one unit of the last place.
    const std::string deeper =
        messagesOf("type Tsize 16\n" + typedView(kInletX, kInletY, "1e30") + "click Command_Start\n");
    EXPECT_NE(deeper.find("pixels lie less than one unit in the last place apart"), std::string::npos) << deeper;
    const std::string drawn =
        messagesOf("type Tsize 16\nclick LDeep\n" + typedView(kInletX, kInletY, "1e300") +
                   "click Command_Start\nshow\n");
    // Deep draws views below the doubles' range.
    EXPECT_EQ(drawn.find("refused"), std::string::npos) << drawn;
}

// Switching the precision changes no text: Deep, Double, Deep keeps a deep view's centre
// as its texts hold it. A render in Double writes the centre texts in double's digits, as
// always, and says when they held more than a double keeps, so that the deep view is not
// lost unnoticed; centres a double keeps, or too small for its digits, draw without a word.
TEST(DeepSwitch, DoubleSaysWhenItRoundsTheCentreAndSwitchingChangesNoText) {
    const std::string rounded =
        "The centre was rounded to double precision: its texts held more digits than a double "
        "keeps. Switch the precision to \"Deep\" before drawing to keep every digit.\n";
    Session session;
    EXPECT_EQ(session.run("type Tsize 16\nclick LDeep\n" + typedView(kInletX, kInletY, "1e22") +
                          "click Command_Start\nshow\nclick LDeep\nshow\nclick LDeep\nshow\n"
                          "click LDeep\nclick Command_Start\nshow\n"),
              0);
    const std::vector<std::string> x = shownIn(session.out.str(), "Txcenter");
    ASSERT_EQ(x.size(), 4u);
    EXPECT_GT(x[0].size(), 40u);
    EXPECT_EQ(x[1], x[0]);
    EXPECT_EQ(x[2], x[0]);
    EXPECT_LE(significantDigits(x[3]), 17);
    EXPECT_EQ(session.err.str().find(rounded), 0u) << session.err.str();

    struct Case {
        const char *x, *y;
        bool said;
    };
    for (const Case& c : {Case{"0.25", "-0.125", false}, Case{"0.1", "0.3", false},
                          Case{"-0.674142096889396861", "0.1", true}, Case{"0.3", kInletY.c_str(), true},
                          Case{"1e-400", "0", false}}) {
        Session typed;
        EXPECT_EQ(typed.run("type Tsize 16\n" + typedView(c.x, c.y, "1") + "click Command_Start\n"), 0);
        EXPECT_EQ(typed.err.str(), c.said ? rounded : "") << c.x << " " << c.y;
    }
}

// Stop during a deep render: the rows are counted first, then drawn with the row
// protocol, and End pressed in the pump of the first drawn row ends the render after it.
TEST(DeepRender, StopEndsTheRenderAfterItsRow) {
    Session session;
    EXPECT_EQ(session.run("type Tsize 16\nclick LDeep\n" + typedView(kInletX, kInletY, "1e20") +
                          "during 0 click Command_End\nclick Command_Start\n"),
              0);
    EXPECT_EQ(session.text(Box::TY), " 0");
    EXPECT_EQ(session.program().caption(Caption::Command_End), "End");
}

// A deep poster of a render's size is that deep render's saved picture, byte for byte: the
// same pixel grid, the same counts, the same colours above the lowest count. Its .npy
// holds the counts themselves. The views: a centre with digits enough for the depth, so
// that the render keeps it as typed, and one of 40 digits read to fewer bits than the
// view's pixels need, where a poster that took the grid in a precision of its own sampled
// other points and differed from the render in two pixels.
struct RenderedView {
    std::string x, y, amplification;
    std::string shownAmplification;
};

class DeepPoster : public ::testing::TestWithParam<RenderedView> {};

TEST_P(DeepPoster, BitmapOfARendersSizeIsTheDeepRendersPicture) {
    const RenderedView& v = GetParam();
    testing::TempDir dir;
    const testing::Outcome render = testing::runBatchScript(
        "type Tdirname ./\ntype Tflname r\ntype Tsize 32\nclick LFIO\nclick LDeep\n" +
            typedView(v.x, v.y, v.amplification) + "click Command_Start\nshow\n",
        dir.path);
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(shownIn(render.out, "Txcenter")[0], v.x);
    const std::string saved = "r.1.32." + v.shownAmplification + ".X" + v.x + ".Y" + v.y + ".BMP";
    ASSERT_TRUE(std::filesystem::exists(dir.path / saved)) << render.err;
    for (const std::string& view :
         {std::string("--centre=") + v.x + "," + v.y + " --amplification=" + v.amplification,
          "--from=" + saved}) {
        std::vector<std::string> args = {"poster", "--size", "32", "--precision", "deep"};
        for (size_t at = 0, next; at != std::string::npos; at = next == std::string::npos ? next : next + 1) {
            next = view.find(' ', at);
            args.push_back(view.substr(at, next == std::string::npos ? next : next - at));
        }
        args.push_back("poster.bmp");
        const testing::Outcome poster = testing::runChild(testing::batchProgramPath(), args, dir.path);
        ASSERT_EQ(poster.status, 0) << poster.err;
        // Compared whole, reported short: a difference is a few pixels in 3 KiB.
        EXPECT_TRUE(testing::readFile(dir.path / "poster.bmp") == testing::readFile(dir.path / saved))
            << view;
    }
    const testing::Outcome counts = testing::runChild(
        testing::batchProgramPath(),
        {"poster", "--size", "32", "--precision", "deep", "--centre", v.x + "," + v.y,
         "--amplification", v.amplification, "counts.npy"},
        dir.path);
    ASSERT_EQ(counts.status, 0) << counts.err;
    const std::string npy = testing::readFile(dir.path / "counts.npy");
    ASSERT_EQ(npy.size() % 2, 0u);
    int16_t highest = 0;
    for (size_t at = npy.size() - 2 * 32 * 32; at < npy.size(); at += 2)
        highest = std::max<int16_t>(highest, static_cast<int16_t>(static_cast<uint8_t>(npy[at]) |
                                                                 (static_cast<uint8_t>(npy[at + 1]) << 8)));
    EXPECT_EQ(std::to_string(highest), shownIn(render.out, "Tcountmax")[0]);
}

INSTANTIATE_TEST_SUITE_P(
    TypedViews, DeepPoster,
    ::testing::Values(RenderedView{"-0.6741420968893968613993876011", "0.1761267764776949777719930227",
                                 "1e22", "1e+22"},
                    RenderedView{"-1.184852407474930457401689856480214260281",
                                 "0.1982892725998285087132070407077663791797", "1e36", "1e+36"}));

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// A selection of no finite number, taken into Deep by a double-click, is refused like any
// view whose pixel step is not a number: the render says so and the program goes on.
TEST(DeepSwitch, AViewOfNoNumberIsRefusedAndTheProgramGoesOn) {
    testing::Session session;
    EXPECT_EQ(session.run("type Txp2 1e308\nclick Command_Start\nclick LDeep\n"
                          "dblclick 112.33 38.15\nshow\n"),
              0);
    EXPECT_NE(session.err.str().find("Deep render refused"), std::string::npos) << session.err.str();
    EXPECT_NE(session.out.str().find("LDeep=Deep"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
