// A deep view is the view its texts name: a typed view is drawn with every digit typed and
// shown with them again, a two-corner zoom at depth shows an amplification and a centre
// that draw its picture again, and Start, the saved picture's name and a poster of the same
// texts all draw the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "oracle/wide_centres.h"
#include "support/batch_child.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// 45 significant digits, more than the 32 a view at 1e30 of 64 pixels would show of its own.
const std::string kX = "-0.674142096889396861399387601038445061109868977";
const std::string kY = "0.176126776477694977771993022712007711168747243";

std::string deepSavingScript(int size) {
    return "type Tsize " + std::to_string(size) + "\nclick LDeep\nclick LFIO\ntype Tdirname first/\n";
}

// The folders the renders save into: first/, then again/.
void makeFolders(const fs::path& dir) {
    fs::create_directory(dir / "first");
    fs::create_directory(dir / "again");
}

// The one picture in `dir` whose name starts with `prefix`.
fs::path savedIn(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 && entry.path().extension() == ".BMP")
            found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u) << dir << " " << prefix;
    return found.empty() ? fs::path() : found.front();
}

std::string shown(const std::string& out, const std::string& name, int which) {
    std::vector<std::string> texts;
    for (const std::string& line : testing::linesOf(out))
        if (line.rfind(name + "=", 0) == 0) texts.push_back(line.substr(name.size() + 1));
    return which < static_cast<int>(texts.size()) ? texts[which] : "(not shown)";
}

// The deep poster of a view, `size` pixels a side, as the file poster.bmp in `dir`.
std::string deepPoster(const fs::path& dir, std::vector<std::string> view, int size = 64) {
    std::vector<std::string> args = {"poster", "--size", std::to_string(size), "--precision", "deep"};
    args.insert(args.end(), view.begin(), view.end());
    args.push_back("poster.bmp");
    const testing::Outcome poster = testing::runChild(testing::batchProgramPath(), args, dir);
    EXPECT_EQ(poster.status, 0) << poster.err;
    return testing::readFile(dir / "poster.bmp");
}

// A centre of 45 digits and an amplification of 17 are drawn as typed (once the centre was
// rounded to the 32 digits the texts then showed, and drew another picture than the poster
// of the same texts), shown with every digit, and Start draws the same picture again.
TEST(DeepTypedView, IsDrawnAndShownWithEveryDigitTyped) {
    testing::TempDir dir;
    makeFolders(dir.path);
    const std::string amplification = "1.2345678901234567e+30";
    const testing::Outcome render = testing::runBatchScript(
        deepSavingScript(64) + "type Txcenter " + kX + "\ntype Tycenter " + kY +
            "\ntype TAmpl " + amplification + "\nclick Command_Start\nshow\n"
            "type Tdirname again/\nclick Command_Start\nshow\n",
        dir.path);
    ASSERT_EQ(render.status, 0) << render.err;
    for (int which : {0, 1}) {
        EXPECT_EQ(shown(render.out, "Txcenter", which), kX);
        EXPECT_EQ(shown(render.out, "Tycenter", which), " " + kY);
        EXPECT_EQ(shown(render.out, "TAmpl", which), amplification);
        EXPECT_EQ(shown(render.out, "Tpicture", which), "1");
    }
    const std::string name = "Quorvane.1.64." + amplification + ".X" + kX + ".Y" + kY + ".BMP";
    const std::string first = testing::readFile(dir.path / "first" / name);
    ASSERT_FALSE(first.empty()) << name << "\n" << render.err;
    EXPECT_TRUE(first == testing::readFile(dir.path / "again" / name));
    EXPECT_TRUE(first == deepPoster(dir.path, {"--centre", kX + "," + kY, "--amplification", amplification}));
}

// Two corners at 1e24 zoom to an amplification of 25 digits, shown with the 16 that read
// back to it (once 15, which read as a larger one: Start then began picture 3, on another
// view). The zoom draws the view its texts name, so Start draws picture 2 again and a
// poster from the picture's name draws it too, byte for byte.
TEST(DeepTwoCorners, DrawTheViewTheirTextsName) {
    testing::TempDir dir;
    makeFolders(dir.path);
    const testing::Outcome render = testing::runBatchScript(
        deepSavingScript(64) + "type Txcenter " + kX + "\ntype Tycenter " + kY +
            "\ntype TAmpl 1e24\nclick Command_Start\npress 10 14\npress 19 20\nclick Command_Start\n"
            "show\ntype Tdirname again/\nclick Command_Start\nshow\n",
        dir.path);
    ASSERT_EQ(render.status, 0) << render.err;
    const std::string amplification = shown(render.out, "TAmpl", 0);
    EXPECT_EQ(amplification, "8.709296863229076e+24");
    EXPECT_EQ(shown(render.out, "Tpicture", 1), "2");
    EXPECT_EQ(shown(render.out, "TAmpl", 1), amplification);
    EXPECT_EQ(shown(render.out, "Txcenter", 1), shown(render.out, "Txcenter", 0));
    const fs::path drawn = savedIn(dir.path / "first", "Quorvane.2.64." + amplification + ".X");
    const std::string picture = testing::readFile(drawn);
    ASSERT_FALSE(picture.empty()) << render.err;
    EXPECT_TRUE(picture == testing::readFile(dir.path / "again" / drawn.filename()));
    EXPECT_TRUE(picture == deepPoster(dir.path, {"--from", drawn.string()}));
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// Views whose pixels are below the doubles' range are drawn: a one-point zoom by 1e300 from
// a first picture at 1e280 divides its size, 4.6e-280, into a view of 4.6e-580 (once
// refused as "in a view smaller than the 2.2e-308 that a zoom holds its size in"), and two
// corners on a picture at 1e280 zoom into it (once refused as a view "that was never
// drawn", its area being below the doubles' range).
TEST(DeepDepthMessages, NameTheTrueDepth) {
    const std::string view = "type Tsize 50\nclick LDeep\ntype Txcenter " + kX + "\ntype Tycenter " + kY + "\n";
    const std::string onePoint = view + "type TAmpl 1e280\nclick Command_Start\ntype TAmpl 1e300\ndblclick 10 10\n";
    const struct {
        const char* name;
        std::string script, message;
    } cases[] = {
        {"typed at 1e308", view + "type TAmpl 1e308\nclick Command_Start\n", ""},
        {"one point by 1e300 from 1e280", onePoint, ""},
        {"two corners at 1e280", view + "type TAmpl 1e280\nclick Command_Start\npress 10 10\ndblclick 20 20\n", ""},
    };
    for (const auto& c : cases) {
        testing::Session session;
        EXPECT_EQ(session.run(c.script), 0) << c.name;
        EXPECT_EQ(testing::withoutOneColourNotes(session.err.str()), c.message) << c.name;
    }
    testing::Session clicked;
    clicked.run(onePoint);
    EXPECT_EQ(clicked.text(Box::Tpicture), "2");
    EXPECT_EQ(clicked.text(Box::TAmpl), "1e+300");
    const deep::DeepBounds& drawn = clicked.entry(2).deep;
    EXPECT_EQ((drawn.xend - drawn.xstr).decimal(3), "4.6e-580");
    EXPECT_EQ((drawn.yend - drawn.ystr).decimal(3), "4.6e-580");
    testing::Session zoomed;
    zoomed.run(view + "type TAmpl 1e280\nclick Command_Start\npress 10 10\ndblclick 20 20\n");
    EXPECT_EQ(zoomed.text(Box::Tpicture), "2");
    EXPECT_NEAR(std::stod(zoomed.text(Box::TAmpl)) / 5e280, 1, 1e-9);
}

// At 1e120 a centre of 127 digits makes a picture's name longer than the 255 bytes a
// folder takes (once "could not be opened: File name too long"): the centre is cut short in
// the name, the whole view goes into the file of the same stem ending in ".view", and a
// poster from the picture reads it and draws the same picture.
TEST(DeepFiles, AViewTooLongForItsNameIsSavedBesideIt) {
    const std::string x = kX + "1234567890123456789012345678901234567890123456789012345678901234567890123456789";
    const std::string y = kY + "1234567890123456789012345678901234567890123456789012345678901234567890123456789";
    testing::TempDir dir;
    const testing::Outcome render = testing::runBatchScript(
        "type Tdirname ./\ntype Tsize 500\nclick LDeep\nclick LFIO\ntype Txcenter " + x + "\ntype Tycenter " + y +
            "\ntype TAmpl 1e120\nclick Command_Start\nshow\n",
        dir.path);
    ASSERT_EQ(render.status, 0) << render.err;
    const fs::path picture = savedIn(dir.path, "Quorvane.1.500.1e+120.X");
    ASSERT_FALSE(picture.empty()) << render.err;
    EXPECT_LE(picture.filename().string().size(), 254u);
    EXPECT_EQ(picture.extension(), ".BMP");
    const std::string name = picture.filename().string();
    EXPECT_NE(name.find(".X" + x.substr(0, 40)), std::string::npos) << name;
    EXPECT_NE(name.find(".Y" + y.substr(0, 40)), std::string::npos) << name;
    fs::path beside = picture;
    beside.replace_extension(".view");
    EXPECT_EQ(testing::readFile(beside), "quorvane view " + x + " " + y + " 1e+120 deep\n");
    EXPECT_EQ(shown(render.out, "Txcenter", 0), x);
    EXPECT_NE(render.err.find("the whole view is in"), std::string::npos) << render.err;
    std::vector<std::string> args = {"poster", "--size", "500", "--precision", "deep", "--from",
                                     picture.string(), "poster.bmp"};
    const testing::Outcome poster = testing::runChild(testing::batchProgramPath(), args, dir.path);
    ASSERT_EQ(poster.status, 0) << poster.err;
    EXPECT_TRUE(testing::readFile(dir.path / "poster.bmp") == testing::readFile(picture));
    // A file beside that holds no view is refused by name, not read past.
    std::ofstream(beside) << "quorvane view 1 2\n";
    const testing::Outcome refused = testing::runChild(testing::batchProgramPath(), args, dir.path);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("does not hold a view line"), std::string::npos) << refused.err;
}

// A picture whose pixels are closer than the doubles' range (at 1e300, its centre of 310
// digits) is saved with its view beside it, and a poster from the picture's name draws the
// same picture; a poster's amplification may be beyond the doubles' range (1e600), where
// only the deep precision draws it.
TEST(DeepFiles, PicturesBelowTheDoublesRangeReadBack) {
    testing::TempDir dir;
    const std::string x = deep::testing::k1e300X, y = deep::testing::k1e300Y;
    const testing::Outcome render = testing::runBatchScript(
        "type Tdirname ./\ntype Tsize 64\nclick LDeep\nclick LFIO\ntype Txcenter " + x +
            "\ntype Tycenter " + y + "\ntype TAmpl 1e300\nclick Command_Start\n",
        dir.path);
    ASSERT_EQ(render.status, 0) << render.err;
    const fs::path picture = savedIn(dir.path, "Quorvane.1.64.1e+300.X");
    ASSERT_FALSE(picture.empty()) << render.err;
    fs::path beside = picture;
    beside.replace_extension(".view");
    EXPECT_EQ(testing::readFile(beside), "quorvane view " + x + " " + y + " 1e+300 deep\n");
    EXPECT_TRUE(testing::readFile(picture) == deepPoster(dir.path, {"--from", picture.string()}));
    const std::string centre = std::string(deep::testing::k1e600X) + "," + deep::testing::k1e600Y;
    const std::string wide = deepPoster(dir.path, {"--centre", centre, "--amplification", "1e600"});
    EXPECT_EQ(wide.size(), testing::readFile(picture).size());
    // A name and view file of the same view at 1e600 (as a picture's would be) read back to it.
    const fs::path named = dir.path / "Quorvane.1.64.1e+600.X0.4305.Y-0.1573.BMP";
    std::ofstream(fs::path(named).replace_extension(".view"))
        << "quorvane view " << deep::testing::k1e600X << " " << deep::testing::k1e600Y << " 1e+600 deep\n";
    EXPECT_TRUE(wide == deepPoster(dir.path, {"--from", named.string()}));
    const testing::Outcome refused = testing::runChild(
        testing::batchProgramPath(),
        {"poster", "--size", "8", "--centre", "0,0", "--amplification", "1e600", "p.bmp"}, dir.path);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("amplification 1e600 is beyond the double range: only --precision "
                               "deep draws it"),
              std::string::npos)
        << refused.err;
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

namespace fs = std::filesystem;

const std::string kWideX = deep::testing::k1e600X, kWideY = deep::testing::k1e600Y;

std::string wideView(const std::string& amplification) {
    return "type Txcenter " + kWideX + "\ntype Tycenter " + kWideY + "\ntype TAmpl " + amplification + "\n";
}

// A deep picture at 1e300 and beyond the doubles' range (once "Amplification "1e600" is
// beyond the range of numbers the program can draw, so it is read as 0", then refused) is
// drawn, shown with its amplification in the deep text form, saved with its view beside
// it; Start again draws the same picture, and so does a poster from the saved picture.
TEST(DeepFiles, PicturesBeyondTheDoublesRangeAreSavedAndDrawnAgain) {
    const struct {
        std::string x, y, typed, shown;
    } cases[] = {
        {deep::testing::k1e300X, deep::testing::k1e300Y, "1e300", "1e+300"},
        {kWideX, kWideY, "1e600", "1e+600"},
        {kWideX, kWideY, "2.5e+600", "2.5e+600"},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        makeFolders(dir.path);
        const testing::Outcome render = testing::runBatchScript(
            deepSavingScript(20) + "type Txcenter " + c.x + "\ntype Tycenter " + c.y + "\ntype TAmpl " +
                c.typed + "\nclick Command_Start\nshow\ntype Tdirname again/\nclick Command_Start\nshow\n",
            dir.path);
        ASSERT_EQ(render.status, 0) << render.err;
        EXPECT_EQ(render.err.find("read as 0"), std::string::npos) << render.err;
        for (int which : {0, 1}) {
            EXPECT_EQ(shown(render.out, "TAmpl", which), c.shown);
            EXPECT_EQ(shown(render.out, "Tpicture", which), "1");
        }
        const fs::path picture = savedIn(dir.path / "first", "Quorvane.1.20." + c.shown + ".X");
        const std::string drawn = testing::readFile(picture);
        ASSERT_FALSE(drawn.empty()) << render.err;
        EXPECT_EQ(testing::readFile(fs::path(picture).replace_extension(".view")),
                  "quorvane view " + c.x + " " + c.y + " " + c.shown + " deep\n");
        EXPECT_TRUE(drawn == testing::readFile(dir.path / "again" / picture.filename())) << c.typed;
        const std::string poster = deepPoster(dir.path, {"--from", picture.string()}, 20);
        EXPECT_EQ(poster.size(), drawn.size());
        EXPECT_TRUE(poster == drawn) << c.typed;
    }
}

// A one-point zoom and a wheel notch past the largest double go on into the deep range
// (once refused as beyond the range of numbers the program can draw), as do two corners
// on a picture near it; each view is stored in the table, and recalled from it (Back, from
// a zoom further in) it draws the same picture again, as does a poster from its file.
TEST(DeepZooms, GoPastTheLargestDouble) {
    const std::string start = "type Tsize 20\nclick LDeep\n" + wideView("1") + "click Command_Start\n";
    const struct {
        const char* name;
        std::string zoom, amplification;
    } cases[] = {
        {"one point", "type TAmpl 1e308\npress 10 10\nclick Command_Start\ntype TAmpl 1e310\npress 10 10\n"
                      "click LFIO\nclick Command_Start\n", "1e+310"},
        {"wheel", "type TAmpl 1e308\npress 10 10\nclick Command_Start\nclick LFIO\nwheel 10 10 1\n", "2e+308"},
        {"two corners", "type TAmpl 1e307\npress 10 10\nclick Command_Start\nclick LFIO\npress 8 8\n"
                        "dblclick 8.3 8.3\n", ""},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        makeFolders(dir.path);
        const testing::Outcome zoomed = testing::runBatchScript(
            "type Tdirname first/\n" + start + c.zoom + "show\nwheel 10 10 1\n"
                "type Tdirname again/\nback\nshow\n", dir.path);
        ASSERT_EQ(zoomed.status, 0) << c.name << zoomed.err;
        const std::string amplification = shown(zoomed.out, "TAmpl", 0);
        if (!c.amplification.empty()) {
            EXPECT_EQ(amplification, c.amplification) << c.name;
        }
        EXPECT_TRUE(std::isinf(std::strtod(amplification.c_str(), nullptr))) << c.name << " " << amplification;
        EXPECT_EQ(shown(zoomed.out, "Tpicture", 0), "3") << c.name;
        EXPECT_EQ(shown(zoomed.out, "Tpicture", 1), "3") << c.name;
        EXPECT_EQ(shown(zoomed.out, "TAmpl", 1), amplification) << c.name;
        EXPECT_EQ(shown(zoomed.out, "Txcenter", 1), shown(zoomed.out, "Txcenter", 0)) << c.name;
        EXPECT_EQ(zoomed.err.find("refused"), std::string::npos) << c.name << zoomed.err;
        const fs::path picture = savedIn(dir.path / "first", "Quorvane.3.20." + amplification + ".X");
        const std::string drawn = testing::readFile(picture);
        ASSERT_FALSE(drawn.empty()) << c.name << zoomed.err;
        EXPECT_TRUE(drawn == testing::readFile(dir.path / "again" / picture.filename())) << c.name;
        EXPECT_TRUE(drawn == deepPoster(dir.path, {"--from", picture.string()}, 20)) << c.name;
    }
}

// Beyond the doubles' range: a deep view whose pixels are finer than the deep render
// resolves is refused as such a view always was; a double render reads the amplification as
// 0, as it always did; a wheel notch past the largest double in double precision is
// refused as before.
TEST(DeepDepthMessages, NameWhatIsRefusedBeyondTheDoublesRange) {
    const struct {
        const char* name;
        std::string script, message;
    } cases[] = {
        {"finer than deep resolves", "click LDeep\n" + wideView("1e1300") + "click Command_Start\n",
         "Deep render refused at amplification 1e+1300: its pixels are 9.2e-1302 apart, finer than the "
         "1e-1200 that the deep render resolves.\n"},
        {"double precision", wideView("1e600") + "click Command_Start\n",
         "Amplification \"1e600\" is beyond the range of numbers the program can draw, so it is read as 0.\n"
         "Amplification 0 refused: a zoom divides the view by its amplification, so it must not be 0.\n"},
        {"wheel in double precision", "type TAmpl 1e308\nclick Command_Start\nwheel 10 10 1\n",
         "This view is deeper than double precision draws faithfully: its neighbouring pixels lie less "
         "than one unit in the last place apart, fewer than 65536. The picture is drawn as always; switch "
         "the precision to \"Deep\" to draw it truly.\n"
         "Zoom by 2^1 refused: the amplification 1e+308 times 2^1 is beyond the range of numbers the "
         "program can draw.\n"},
    };
    for (const auto& c : cases) {
        testing::Session session;
        EXPECT_EQ(session.run("type Tsize 50\n" + c.script), 0) << c.name;
        EXPECT_EQ(testing::withoutOneColourNotes(session.err.str()), c.message) << c.name;
    }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The counts of the deep poster of a view, `size` pixels a side, top row first.
std::vector<int16_t> deepCounts(const fs::path& dir, std::vector<std::string> view, int size) {
    std::vector<std::string> args = {"poster", "--size", std::to_string(size), "--precision", "deep"};
    args.insert(args.end(), view.begin(), view.end());
    args.push_back("counts.npy");
    const testing::Outcome poster = testing::runChild(testing::batchProgramPath(), args, dir);
    EXPECT_EQ(poster.status, 0) << poster.err;
    // The counts are the file's last bytes, two a pixel, little-endian.
    const std::string npy = testing::readFile(dir / "counts.npy");
    const size_t pixels = static_cast<size_t>(size) * size;
    if (npy.size() < 2 * pixels) return {};
    std::vector<int16_t> counts(pixels);
    for (size_t at = npy.size() - 2 * pixels, pixel = 0; pixel < pixels; at += 2, ++pixel)
        counts[pixel] = static_cast<int16_t>(static_cast<uint8_t>(npy[at]) | (static_cast<uint8_t>(npy[at + 1]) << 8));
    return counts;
}

// From about 1.04e308 up to the largest double an amplification is a double, but half the
// start-up view divided by it is not a normal double. A wheel from 1e300 goes on across
// that range (once stuck at 1.34e308, refused as "in a view smaller than the 2.2e-308 that
// a zoom holds its size in") to past 1e309, and a one-point zoom on to 1e580; Start draws
// the picture at 1.34e308 again and a poster from each saved picture draws it, byte for
// byte, and the counts of that picture are the middle of those of the view at half its
// amplification and twice its pixels, whose half sizes are normal doubles.
TEST(DeepZooms, WheelOnAcrossTheTopOfTheDoublesRange) {
    testing::TempDir dir;
    makeFolders(dir.path);
    std::string script = "type Tdirname first/\ntype Tsize 20\nclick LDeep\n" + wideView("1") +
                         "click Command_Start\ntype TAmpl 1e300\nclick Command_Start\nclick LFIO\n";
    for (int notch = 1; notch <= 31; ++notch) {
        script += "wheel 10 10 1\nshow\n";
        if (notch == 27) script += "type Tdirname again/\nclick Command_Start\ntype Tdirname first/\n";
    }
    script += "type TAmpl 1e580\npress 10 10\nclick Command_Start\nshow\n";
    const testing::Outcome render = testing::runBatchScript(script, dir.path);
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(render.err.find("refused"), std::string::npos) << render.err;
    EXPECT_EQ(shown(render.out, "TAmpl", 26), "1.34217728e+308");
    EXPECT_EQ(shown(render.out, "TAmpl", 30), "2.147483648e+309");
    EXPECT_EQ(shown(render.out, "TAmpl", 31), "1e+580");
    EXPECT_EQ(shown(render.out, "Tpicture", 31), "34");
    for (const char* prefix : {"Quorvane.29.20.1.34217728e+308.X", "Quorvane.30.20.2.68435456e+308.X",
                               "Quorvane.33.20.2.147483648e+309.X", "Quorvane.34.20.1e+580.X"}) {
        const fs::path picture = savedIn(dir.path / "first", prefix);
        const std::string drawn = testing::readFile(picture);
        ASSERT_FALSE(drawn.empty()) << prefix << render.err;
        EXPECT_TRUE(drawn == deepPoster(dir.path, {"--from", picture.string()}, 20)) << prefix;
    }
    const fs::path top = savedIn(dir.path / "first", "Quorvane.29.20.");
    const std::string topPicture = testing::readFile(top);
    EXPECT_TRUE(topPicture == testing::readFile(dir.path / "again" / top.filename()));
    const std::vector<int16_t> counts = deepCounts(dir.path, {"--from", top.string()}, 20);
    // The centre the picture's view file names (the wheel's clicks rounded it on the way).
    std::istringstream named(testing::readFile(fs::path(top).replace_extension(".view")));
    std::string word, x, y;
    named >> word >> word >> x >> y;
    const std::vector<int16_t> half =
        deepCounts(dir.path, {"--centre", x + "," + y, "--amplification", "6.7108864e+307"}, 40);
    ASSERT_EQ(counts.size(), 400u);
    ASSERT_EQ(half.size(), 1600u);
    int differing = 0;
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column)
            differing += counts[row * 20 + column] != half[(row + 10) * 40 + column + 10];
    EXPECT_EQ(differing, 0);
}

// A one-point zoom, and so a wheel notch forward, divides entry 1's size by the
// amplification, and a first picture typed at 1e600 is entry 1: a notch sets the
// amplification to 2e600 and asks for a view 4.6e-600 / 2e600 wide, whose pixels are finer
// than the deep render resolves, and says so with their true distance (once "its pixels
// have no distance between them", entry 1's size being read as a double); a one-point
// zoom by 1e300 from it is drawn, 4.6e-900 wide (once refused the same way).
TEST(DeepZooms, FromADeepFirstPictureDivideItsSize) {
    const std::string first = "type Tsize 20\nclick LDeep\n" + wideView("1e600") + "click Command_Start\n";
    testing::Session wheeled;
    EXPECT_EQ(wheeled.run(first + "wheel 10 10 1\n"), 0);
    EXPECT_EQ(testing::withoutOneColourNotes(wheeled.err.str()),
              "Deep render refused at amplification 2e+600: its pixels are 1.15e-1201 apart, finer than "
              "the 1e-1200 that the deep render resolves.\n");
    testing::Session clicked;
    EXPECT_EQ(clicked.run(first + "type TAmpl 1e300\npress 10 10\nclick Command_Start\n"), 0);
    EXPECT_EQ(testing::withoutOneColourNotes(clicked.err.str()), "");
    EXPECT_EQ(clicked.text(Box::Tpicture), "1");
    EXPECT_EQ(clicked.text(Box::TAmpl), "1e+300");
    const deep::DeepBounds& drawn = clicked.entry(1).deep;
    EXPECT_EQ((drawn.xend - drawn.xstr).decimal(3), "4.6e-900");
    EXPECT_EQ((drawn.yend - drawn.ystr).decimal(3), "4.6e-900");
}

}  // namespace
}  // namespace quorvane
