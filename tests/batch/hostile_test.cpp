// quorvane-batch fed the inputs users get wrong: sizes, picture numbers, amplifications,
// centres and selections that cannot be drawn, stops at the edges of a render, renders
// started inside renders, the file switch flipped while rows are drawn, and empty texts.
// Each case runs the real program and states its messages, the panel it leaves and every
// picture file it leaves behind, with that file's exact length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/platform.h"
#include "support/batch_child.h"
#include "support/bitmap_reader.h"
#include "support/case_names.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "ui/program.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using testing::Outcome;
using testing::readFile;
using testing::runBatchScript;

// A picture file left behind: `rows` < 0 for a complete picture, whose length is the
// header's size field; otherwise the rows a stopped render wrote after the header.
struct File {
    std::string name;  // a name ending in '*' matches every name with that beginning
    int rows = -1;
};

void expectFile(const fs::path& path, const File& expected) {
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = readFile(path);
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    const testing::BitmapHeader header = testing::readBitmapHeader(bytes);
    const uint32_t size = header.fileSize;
    const uint64_t rowBytes = header.rowBytes();
    EXPECT_EQ(size, 26 + header.height * rowBytes);
    if (expected.rows < 0)
        EXPECT_EQ(bytes.size(), size);
    else
        EXPECT_EQ(bytes.size(), 26 + static_cast<uint64_t>(expected.rows) * rowBytes);
}

bool matches(const std::string& name, const std::string& pattern) {
    if (!pattern.empty() && pattern.back() == '*')
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return name == pattern;
}

struct Case {
    std::string name;
    std::string script;
    // Parts of what the program tells the user, each on a line of its own, in this order;
    // the lines must number exactly `messageLines` (-1: any number).
    std::vector<std::string> messages;
    int messageLines = 0;
    std::vector<std::string> panel;  // lines of the last `show`
    std::vector<File> files;         // every picture file left in the working directory
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void runCase(const Case& c) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Outcome outcome = runBatchScript(c.script, dir.path);
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    const std::vector<std::string> lines = testing::withoutSavedNotes(testing::linesOf(outcome.err));
    if (c.messageLines >= 0) {
        EXPECT_EQ(lines.size(), static_cast<size_t>(c.messageLines)) << outcome.err;
    }
    size_t next = 0;
    for (const std::string& part : c.messages) {
        while (next < lines.size() && lines[next].find(part) == std::string::npos) ++next;
        EXPECT_LT(next, lines.size()) << "no message line with \"" << part << "\" in:\n" << outcome.err;
        ++next;
    }

    const size_t lastShow = outcome.out.rfind("Tpicture=");
    const std::string shown = lastShow == std::string::npos ? "" : outcome.out.substr(lastShow);
    for (const std::string& line : c.panel)
        EXPECT_NE(("\n" + shown).find("\n" + line + "\n"), std::string::npos) << line << " in:\n" << shown;

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path)) left.insert(entry.path().filename().string());
    for (const File& file : c.files) {
        const auto found = std::find_if(left.begin(), left.end(),
                                        [&](const std::string& name) { return matches(name, file.name); });
        if (found == left.end()) {
            ADD_FAILURE() << "missing " << file.name;
            continue;
        }
        expectFile(dir.path / *found, file);
        left.erase(found);
    }
    for (const std::string& name : left) ADD_FAILURE() << "unexpected file " << name;
}

// Saving on, into the working directory, at 201 x 201 pixels (applied at once, being
// above 200).
const std::string kSaved = "type Tdirname ./\ntype Tsize 201\nclick LFIO\n";
const std::string kUnsaved = "type Tsize 201\n";
const std::string kStartView = "Quorvane.1.201.1.X-0.5.Y0.BMP";
constexpr int kRowBytes201 = 3 * 201 + 1;

std::string startAndShow() { return "click Command_Start\nshow\n"; }

std::vector<Case> sizes() {
    const std::string refused = "refused: the picture size must be a whole number of pixels from 1 to 16384";
    return {
        {"0", kSaved + "type Tsize 0\n" + startAndShow(),
         {"Size 0 " + refused + "; the display keeps 201 x 201."}, 1, {"Tsize=0", "TY= 0"}, {{kStartView}}},
        {"-5", kSaved + "type Tsize -5\n" + startAndShow(),
         {"Size -5 " + refused}, 1, {"Tsize=-5"}, {{kStartView}}},
        {"abc", kSaved + "type Tsize abc\n" + startAndShow(), {"Size abc " + refused}, 1, {}, {{kStartView}}},
        // 200 is not above 200: it waits for the next render, which then draws 200 x 200.
        {"200", kSaved + "type Tsize 200\nsnapshot waiting.bmp\n" + startAndShow(), {}, 0,
         {"Tsize=200", "TY= 0"}, {{"waiting.bmp"}, {"Quorvane.1.200.1.X-0.5.Y0.BMP"}}},
        {"5e2", kUnsaved + "type Tsize 5e2\nsnapshot shown.bmp\nshow\n", {}, 0, {"Tsize=5e2"},
         {{"shown.bmp"}}},
        // The largest size is applied (a 1 GiB display: nothing is drawn at it here); the
        // next refusal names it as the size the display keeps.
        {"16384 and 16385", kUnsaved + "type Tsize 16384\ntype Tsize 16385\nshow\n",
         {"Size 16385 " + refused + "; the display keeps 16384 x 16384."}, 1, {"Tsize=16385"}, {}},
        {"1e9", kSaved + "type Tsize 1e9\n" + startAndShow(),
         {"Size 1e9 " + refused + "; the display keeps 201 x 201.", "Size 1e9 " + refused}, 2, {},
         {{kStartView}}},
    };
}

// The sizes really applied: the snapshots have the display's width.
TEST(HostileScripts, SizesAreApplied) {
    TempDir dir;
    runBatchScript(kUnsaved + "snapshot a.bmp\ntype Tsize 5e2\nsnapshot b.bmp\ntype Tsize 200\n"
                              "snapshot c.bmp\nclick Command_Start\nsnapshot d.bmp\n", dir.path);
    EXPECT_EQ(fs::file_size(dir.path / "a.bmp"), 26u + 201u * kRowBytes201);
    EXPECT_EQ(fs::file_size(dir.path / "b.bmp"), 26u + 500u * 1500u);
    EXPECT_EQ(fs::file_size(dir.path / "c.bmp"), 26u + 500u * 1500u);
    EXPECT_EQ(fs::file_size(dir.path / "d.bmp"), 26u + 200u * 600u);
}

std::vector<Case> pictureNumbers() {
    const std::string refusedStart = "refused: picture numbers start at 0.";
    const auto picture = [](const std::string& typed) {
        return kSaved + "type Tpicture " + typed + "\n" + startAndShow();
    };
    return {
        {"-1", picture("-1"), {"Picture -1 " + refusedStart}, 1, {"Tpicture=-1", "TY=0", "Command_End=End"}, {}},
        {"-32769", picture("-32769"), {"Picture -32769 " + refusedStart}, 1, {"TY=0"}, {}},
        {"-1 by double-click", kSaved + "type Tpicture -1\ndblclick 100 100\nshow\n",
         {"Picture -1 " + refusedStart}, 1, {"TY=0", "Txp1= 0.497512437810945"}, {}},
        {"0", picture("0"), {}, 0, {"Tpicture=0", "TY= 0"}, {{"Quorvane.0.201.1.X-0.5.Y0.BMP"}}},
        {"x reads as 0", picture("x"), {}, 0, {"Tpicture=0"}, {{"Quorvane.0.201.1.X-0.5.Y0.BMP"}}},
        {"0.5", picture("0.5"), {}, 0, {"Tpicture=0.5"}, {{"Quorvane.0.5.201.1.X-0.5.Y0.BMP"}}},
        {"2.5", picture("2.5"), {}, 0, {"Tpicture=2.5"}, {{"Quorvane.2.5.201.1.X-0.5.Y0.BMP"}}},
        {"40", picture("40"), {}, 0, {"Tpicture=40"}, {{"Quorvane.40.201.1.X-0.5.Y0.BMP"}}},
        {"41", picture("41"), {}, 0, {"Tpicture=40"}, {{"Quorvane.40.201.1.X-0.5.Y0.BMP"}}},
        {"45", picture("45"), {}, 0, {"Tpicture=40"}, {{"Quorvane.40.201.1.X-0.5.Y0.BMP"}}},
        {"32768", picture("32768"), {}, 0, {"Tpicture=40"}, {{"Quorvane.40.201.1.X-0.5.Y0.BMP"}}},
    };
}

std::vector<Case> amplificationsAndCentres() {
    const std::string zero = "Amplification 0 refused";
    return {
        {"0", kSaved + "type TAmpl 0\n" + startAndShow(), {zero}, 1, {"TAmpl=0", "TY=0"}, {}},
        {"empty", kSaved + "type TAmpl\n" + startAndShow(), {zero}, 1, {"TAmpl=", "TY=0"}, {}},
        {"-2 turns the view", kSaved + "type TAmpl -2\n" + startAndShow(), {}, 0, {"TAmpl=-2", "TY= 0"},
         {{"Quorvane.1.201.-2.X-0.5.Y0.BMP"}}},
        {"1e-320", kSaved + "type TAmpl 1e-320\n" + startAndShow(),
         {"View refused: its step from one pixel to the next is not a finite number"}, 1,
         {"TAmpl=1e-320", "TY=0"}, {}},
        // Views deeper (or coarser) than double draws faithfully are drawn with a word.
        {"1e308", kSaved + "type TAmpl 1e308\n" + startAndShow(), {"deeper than double precision"}, 1,
         {"TAmpl=1e+308"},
         {{"Quorvane.1.201.1e+308.X-0.5.Y0.BMP"}}},
        {"centre 1e308", kSaved + "type Txcenter 1e308\ntype Tycenter 1e308\n" + startAndShow(),
         {"deeper than double precision"}, 1,
         {"Txcenter= 1e+308", "Tycenter= 1e+308", "TY= 0"}, {{"Quorvane.1.201.1.X1e+308.Y1e+308.BMP"}}},
        // The largest doubles are shown with the digits that read back to them: the next
        // render keeps the centre, and writes the same file again.
        {"centre at the largest double", kSaved + "type Txcenter 1.7976931348623157e308\nclick Command_Start\n" +
                                             startAndShow(),
         {"deeper than double precision", "deeper than double precision"}, 2,
         {"Txcenter= 1.7976931348623157e+308"}, {{"Quorvane.1.201.1.X1.7976931348623157e+308.Y0.BMP"}}},
        // A text that holds no number is read as 0, and the user is told so.
        {"centre nan", kSaved + "type Txcenter nan\ntype Tycenter nan\n" + startAndShow(),
         {"x center \"nan\" holds no number, so it is read as 0.",
          "y center \"nan\" holds no number, so it is read as 0."}, 2,
         {"Txcenter= 0", "Tycenter= 0"}, {{"Quorvane.1.201.1.X0.Y0.BMP"}}},
    };
}

std::vector<Case> selectionsWithoutArea() {
    const auto selection = [](const char* x1, const char* y1, const char* x2, const char* y2) {
        return kSaved + "type Txp1 " + x1 + "\ntype Typ1 " + y1 + "\ntype Txp2 " + x2 +
               "\ntype Typ2 " + y2 + "\n" + startAndShow();
    };
    const std::string refused = "Selection refused: its corners must span a rectangle";
    return {
        {"zero width", selection("0.5", "0.2", "0.5", "0.6"), {refused + " (the product of its sides is 0)"}, 1,
         {"Txp1=0.5", "Txp2=0.5", "TY=0", "Tpicture=1"}, {}},
        {"negative height", selection("0.2", "0.6", "0.4", "0.4"), {refused + " (the product of its sides is -0.04)"},
         1, {"Typ1=0.6", "Typ2=0.4", "TY=0"}, {}},
        {"both sides negative still has a positive product", selection("0.6", "0.6", "0.4", "0.4"), {}, 0,
         {"Tpicture=2", "Txp1= 0", "Txp2= 1"}, {{"Quorvane.2.201.*"}}},
        {"overflowing", selection("-1e308", "-1e308", "1e308", "1e308"), {"View refused"}, 1, {"TY=0"}, {}},
    };
}

std::vector<Case> stopsAtTheEdgesOfARender() {
    const std::string stopAt = "during ";
    return {
        // Saved pictures are drawn from the bottom row: a stop at once leaves that row.
        {"saved, at row 0", kSaved + "during 0 click Command_End\n" + startAndShow(), {}, 0,
         {"TY= 200", "Command_End=End"}, {{kStartView, 1}}},
        {"saved, at the last row", kSaved + "during 200 click Command_End\n" + startAndShow(), {}, 0,
         {"TY= 0", "Command_End=End"}, {{kStartView}}},
        {"saved, one row too late", kSaved + "during 201 click Command_End\n" + startAndShow(),
         {"line 4: during 201 click Command_End: never ran"}, 1, {"TY= 0"}, {{kStartView}}},
        // A wait too long for any count of rows never comes due.
        {"waiting longer than can be counted", kUnsaved + "click Command_Start\nduring 9223372036854775807 show\n"
                                                          "click Command_Start\n",
         {"line 3: during 9223372036854775807 show: never ran"}, 1, {}, {}},
        // An unsaved render says where it stopped (a saved one says it with its file).
        {"unsaved, at row 0", kUnsaved + "during 0 click Command_End\n" + startAndShow(),
         {"Render stopped after 1 of 201 rows."}, 1, {"TY= 0", "Command_End=End"}, {}},
        {"unsaved, at the last row", kUnsaved + "during 200 click Command_End\n" + startAndShow(), {}, 0,
         {"TY= 200"}, {}},
        // The stopped program still renders, and the next render saves whole.
        {"stopped, then again", kSaved + "during 3 click Command_End\nclick Command_Start\n"
                                         "type Txcenter 0.25\n" + startAndShow(),
         {}, 0, {"TY= 0"}, {{kStartView, 4}, {"Quorvane.1.201.1.X0.25.Y0.BMP"}}},
    };
}

std::vector<Case> rendersStartedInsideRenders() {
    const std::string notSaved = "not saved: another render is still writing its file \"./" + kStartView + "\"";
    std::string tooDeep = "type Tdirname ./\ntype Tsize 21\nclick LFIO\n";
    for (int k = 1; k <= kMaxNestedRenders + 5; ++k)
        tooDeep += "during " + std::to_string(k) + " click Command_Start\n";
    return {
        {"Start, then a double-click inside it",
         kSaved + "during 10 click Command_Start\nduring 20 dblclick 100 100\n" + startAndShow(),
         {notSaved, notSaved}, 2, {"Command_End=End"}, {{kStartView}}},
        {"a double-click, then Start twice deep",
         kSaved + "during 5 click Command_Start\nduring 10 click Command_Start\ndblclick 100 100\nshow\n",
         {"not saved: another render", "not saved: another render"}, 2, {"Command_End=End"},
         {{"Quorvane.1.201.1.X-0.51144278606965*"}}},
        // Renders nest only so deep; the ones refused change nothing, the rest finish.
        {"nested beyond the limit", tooDeep + startAndShow(),
         {"not saved", "Render refused: 100 renders are already running"}, -1, {"Command_End=End"},
         {{"Quorvane.1.21.1.X-0.5.Y0.BMP"}}},
    };
}

TEST(HostileScripts, ScriptsThatCannotBeRead) {
    TempDir dir;
    const Outcome directory = testing::runBatchChild(dir.path.string(), dir.path);
    EXPECT_EQ(directory.status, 2);
    EXPECT_NE(directory.err.find("cannot read the script " + dir.path.string() + ": " + std::strerror(EISDIR)),
              std::string::npos)
        << directory.err;
    const Outcome missing = testing::runBatchChild((dir.path / "absent.txt").string(), dir.path);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find(std::strerror(ENOENT)), std::string::npos) << missing.err;
}

std::vector<Case> fileSwitchFlippedAtEveryRow() {
    std::string flips;
    for (int k = 0; k <= 200; ++k) flips += "during " + std::to_string(k) + " click LFIO\n";
    const std::string again = "type Txcenter 0.25\n" + startAndShow();
    return {
        // Whether a render saves is settled when it starts.
        {"during a saved render", kSaved + flips + startAndShow() + again, {}, 0, {"LFIO=No"}, {{kStartView}}},
        {"during an unsaved render", kUnsaved + "type Tdirname ./\n" + flips + startAndShow() + again, {}, 0,
         {"LFIO=Yes"}, {{"Quorvane.1.201.1.X0.25.Y0.BMP"}}},
    };
}

std::vector<Case> everyBoxEmptied() {
    std::vector<Case> cases;
    for (int i = 0; i < kBoxCount; ++i) {
        const auto box = static_cast<Box>(i);
        const std::string name = Program::boxName(box);
        // By default the render runs whole (saved, so it ends on row 0).
        Case c{"empty " + name, kSaved + "type " + name + "\n" + startAndShow(), {}, 0, {"TY= 0"}, {{kStartView}}};
        switch (box) {
            case Box::Tpicture:
                c.panel = {"Tpicture=0"}, c.files = {{"Quorvane.0.201.1.X-0.5.Y0.BMP"}};
                break;
            case Box::Tsize: c.messages = {"Size (empty) refused"}, c.messageLines = 1, c.panel = {"Tsize="}; break;
            case Box::TAmpl:
                c.messages = {"Amplification 0 refused"}, c.messageLines = 1, c.panel = {"TAmpl=", "TY=0"};
                c.files = {};
                break;
            case Box::Txcenter: c.panel = {"Txcenter= 0"}, c.files = {{"Quorvane.1.201.1.X0.Y0.BMP"}}; break;
            case Box::Tdirname: c.panel = {"Tdirname="}; break;
            case Box::Tflname:
                c.messages = {"File name is empty: the picture is saved as the hidden file \"./.1.201.1.X-0.5.Y0.BMP\"."};
                c.messageLines = 1, c.panel = {"Tflname="}, c.files = {{".1.201.1.X-0.5.Y0.BMP"}};
                break;
            default: break;
        }
        cases.push_back(c);
    }
    // Both halves of the path empty: saving is on, but there is no name to save under, so
    // the render is an unsaved one, drawn from the top.
    cases.push_back({"empty path", kSaved + "type Tdirname\ntype Tflname\n" + startAndShow(), {}, 0, {"TY= 200"}, {}});
    return cases;
}

// Each case of the tables above is a test of its own, named by the case.
class HostileScript : public ::testing::TestWithParam<Case> {};

TEST_P(HostileScript, RunsAsStated) { runCase(GetParam()); }

std::string nameOf(const ::testing::TestParamInfo<Case>& info) { return testing::caseName(info.param.name); }

INSTANTIATE_TEST_SUITE_P(Sizes, HostileScript, ::testing::ValuesIn(sizes()), nameOf);
INSTANTIATE_TEST_SUITE_P(PictureNumbers, HostileScript, ::testing::ValuesIn(pictureNumbers()), nameOf);
INSTANTIATE_TEST_SUITE_P(AmplificationsAndCentres, HostileScript,
                         ::testing::ValuesIn(amplificationsAndCentres()), nameOf);
INSTANTIATE_TEST_SUITE_P(SelectionsWithoutArea, HostileScript, ::testing::ValuesIn(selectionsWithoutArea()),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(StopsAtTheEdgesOfARender, HostileScript,
                         ::testing::ValuesIn(stopsAtTheEdgesOfARender()), nameOf);
INSTANTIATE_TEST_SUITE_P(RendersStartedInsideRenders, HostileScript,
                         ::testing::ValuesIn(rendersStartedInsideRenders()), nameOf);
INSTANTIATE_TEST_SUITE_P(FileSwitchFlippedAtEveryRow, HostileScript,
                         ::testing::ValuesIn(fileSwitchFlippedAtEveryRow()), nameOf);
INSTANTIATE_TEST_SUITE_P(EveryBoxEmptied, HostileScript, ::testing::ValuesIn(everyBoxEmptied()), nameOf);

}  // namespace
}  // namespace quorvane
