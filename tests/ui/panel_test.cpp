// The control panel and the display window driven as a user drives them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/session.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::Session;
using testing::TempDir;

std::vector<std::string> selectionTexts(const Session& s) {
    return {s.text(Box::Txp1), s.text(Box::Typ1), s.text(Box::Txp2), s.text(Box::Typ2)};
}

TEST(Panel, StartUp) {
    Session s;
    s.run("show\n");
    const std::string shown = s.out.str();
    for (const char* line :
         {"Tpicture=1\n", "Tsize=500\n", "TAmpl= 1\n", "Tcountmax=0\n", "TY=0\n", "Txp1= 0\n",
          "Typ1= 0\n", "Txp2= 1\n", "Typ2= 1\n", "TTime=0\n", "Txcenter=-0.5\n",
          "Tycenter= 0\n", "Tflname=Quorvane\n", "Command_Start=Start\n", "Command_End=End\n",
          "LFIO=No\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line;
    EXPECT_NE(shown.find("Tdirname=/"), std::string::npos);
    EXPECT_EQ(s.state().xcenter, (1.8 + -2.8) / 2);  // kept exact, shown cut
    const WindowGeometry& display = s.program().window(Window::Form2);
    const WindowGeometry& panel = s.program().window(Window::Form1);
    EXPECT_EQ(display.Top, 0);
    EXPECT_EQ(display.Left, 0);
    EXPECT_EQ(display.Width, 7620);
    EXPECT_EQ(display.Height, 8010);
    EXPECT_EQ(panel.Left, 7620);
    EXPECT_EQ(panel.Top, 0);
    EXPECT_GE(panel.Height, 510 + 5145);  // every control shows
    EXPECT_EQ(s.program().surface().width(), 500);
}

TEST(Display, PressesRecordOrderedCornersAndRejectThinOnes) {
    struct Case {
        const char* presses;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"press 125 250\n", {" 0.25", " 0.5", " 1", " 1"}},
        {"press 125 250\npress 375 100\n", {" 0.25", " 0.2", " 0.75", " 0.5"}},
        {"press 375 100\npress 125 250\n", {" 0.25", " 0.2", " 0.75", " 0.5"}},
        // 4 units apart across (0.008): rejected whatever the vertical distance.
        {"press 100 100\npress 104 400\n", {" 0.2", " 0.2", " 1", " 1"}},
        // Far across but less than 0.01 down: rejected too.
        {"press 100 100\npress 400 103\n", {" 0.2", " 0.2", " 1", " 1"}},
        // A third press records nothing but rewrites all four texts.
        {"press 100 100\npress 300 200\ntype Txp1 junk\npress 50 50\n",
         {" 0.2", " 0.2", " 0.6", " 0.4"}},
        // A first press on the left edge records no point; the next press is the first.
        {"press 0 100\npress 250 250\n", {" 0.5", " 0.5", " 1", " 1"}},
        {"press 0 100\n", {" 0", " 0.2", " 1", " 1"}},
    };
    for (const Case& c : cases) {
        Session s;
        s.run(c.presses);
        EXPECT_EQ(selectionTexts(s), c.texts) << c.presses;
    }
}

TEST(Panel, FileSwitchAlternates) {
    Session s;
    s.run("click LFIO\n");
    EXPECT_EQ(s.program().caption(Caption::LFIO), "Yes");
    Session twice;
    twice.run("click LFIO\nclick LFIO\n");
    EXPECT_EQ(twice.program().caption(Caption::LFIO), "No");
    EXPECT_FALSE(twice.state().fileio);
}

TEST(Panel, PictureNumbersThatNameNoPictureAreIgnored) {
    for (const char* typed : {"", "0", "-3", "0.5", "x", "32768", "-32769", "1e9"}) {
        Session s;
        s.run("press 350 150\ntype TAmpl 4\nclick Command_Start\ntype Tpicture " +
              std::string(typed) + "\n");
        EXPECT_EQ(s.state().picture, 2) << typed;
        EXPECT_EQ(s.text(Box::TAmpl), "4") << typed;
    }
    Session above;
    above.run("type Tpicture 7\n");
    EXPECT_EQ(above.state().picture, 7);  // waits for the next render
    EXPECT_EQ(above.text(Box::Txcenter), "-0.5");
}

TEST(Panel, SizeAbove200ResizesAtOnce) {
    Session s;
    s.run("type Tsize 200\n");
    EXPECT_EQ(s.program().window(Window::Form2).Width, 7620);
    EXPECT_EQ(s.program().surface().width(), 500);

    Session bigger;
    bigger.run("type Tsize 201\n");
    EXPECT_EQ(bigger.program().window(Window::Form2).Width, 120 + 15 * 201);
    EXPECT_EQ(bigger.program().window(Window::Form2).Height, 510 + 15 * 201);
    EXPECT_EQ(bigger.program().window(Window::Form1).Left, 120 + 15 * 201);
    EXPECT_EQ(bigger.program().surface().width(), 201);

    // Typed digit by digit: resizes at 500 and again at 5000.
    Session typing;
    typing.run("type Tsize 5\ntype Tsize 50\ntype Tsize 500\ntype Tsize 5000\n");
    EXPECT_EQ(typing.program().surface().width(), 5000);

    // 50 waits for the next press, which divides by the new size.
    Session small;
    small.run("type Tsize 50\npress 25 25\n");
    EXPECT_EQ(small.program().surface().width(), 50);
    EXPECT_EQ(small.text(Box::Txp1), " 0.5");
}

TEST(Panel, SizesThatCannotBeAppliedAreRefused) {
    for (const char* size : {"0", "-5", "16385", "1e9", "abc"}) {
        Session s;
        s.run("type Tsize " + std::string(size) + "\nclick Command_Start\n");
        EXPECT_NE(s.err.str().find("refused"), std::string::npos) << size;
        EXPECT_EQ(s.program().surface().width(), 500) << size;
        EXPECT_EQ(s.text(Box::TY), " 499") << size;  // the render ran at the old size
    }
    Session rounded;
    rounded.run("type Tsize 200.4\n");  // above 200, applied in whole pixels
    EXPECT_EQ(rounded.program().surface().width(), 200);
}

TEST(Panel, EndEndsTheProgramAndStopOnlyStops) {
    Session s;
    s.run("click Command_End\ntype Tpicture 5\n");
    EXPECT_TRUE(s.program().ending());
    EXPECT_EQ(s.state().picture, 1);  // the rest of the script did not run

    Session stop;
    stop.run("type Tsize 250\nduring 3 click Command_End\nclick Command_Start\nshow\n");
    EXPECT_FALSE(stop.program().ending());
    EXPECT_EQ(stop.text(Box::TY), " 3");  // stopped after the row the press came in
    EXPECT_EQ(stop.program().caption(Caption::Command_End), "End");

    // A render started by a double-click leaves the button at "End": pressing it then
    // stops the render after its row and ends the program.
    Session dbl;
    dbl.run("type Tsize 250\nduring 3 click Command_End\ndblclick 0 0\nshow\n");
    EXPECT_TRUE(dbl.program().ending());
    EXPECT_EQ(dbl.text(Box::TY), " 3");
    EXPECT_EQ(dbl.out.str(), "");
}

TEST(Display, DoubleClickRendersAfterAStop) {
    Session s;
    s.run("type Tsize 250\nduring 0 click Command_End\nclick Command_Start\ndblclick 0 0\n");
    EXPECT_EQ(s.text(Box::TY), " 249");  // the whole picture: the stop request was cleared
}

TEST(Panel, SavedRenderWritesTheFileNamedFromItsView) {
    TempDir dir;
    Session s;
    s.run("type Tdirname " + dir.dir() + "\ntype Tsize 250\npress 175 75\ntype TAmpl 4\n"
          "click LFIO\nclick Command_Start\n");
    const auto file = dir.path / "Quorvane.2.250.4.X0.42.Y-0.92.BMP";
    ASSERT_TRUE(std::filesystem::exists(file)) << s.err.str();
    EXPECT_EQ(std::filesystem::file_size(file), 26u + 250u * 752u);
    EXPECT_EQ(s.text(Box::TY), " 0");  // saved pictures are drawn bottom-up
}

TEST(Panel, RenderNestedInASavedRenderWritesNoFile) {
    TempDir dir;
    Session s;
    s.run("type Tdirname " + dir.dir() + "\ntype Tsize 250\nclick LFIO\n"
          "during 5 click Command_Start\nduring 7 dblclick 10 10\nclick Command_Start\n");
    EXPECT_NE(s.err.str().find("not saved"), std::string::npos) << s.err.str();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        ++files;
        EXPECT_EQ(entry.file_size(), 26u + 250u * 752u) << entry.path();
    }
    EXPECT_EQ(files, 1);
}

TEST(Panel, SizeTypedDuringARenderWaitsForItsEnd) {
    TempDir dir;
    Session s;
    s.run("type Tdirname " + dir.dir() + "\ntype Tsize 250\nclick LFIO\n"
          "during 2 type Tsize 300\nclick Command_Start\n");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        ++files;
        EXPECT_EQ(entry.file_size(), 26u + 250u * 752u);
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(s.program().surface().width(), 250);  // applied at the next sizing
    Session after;
    after.run("type Tsize 250\nduring 2 type Tsize 300\nclick Command_Start\npress 1 1\n");
    EXPECT_EQ(after.program().surface().width(), 300);
}

}  // namespace
}  // namespace quorvane
