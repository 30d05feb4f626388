// quorvane-batch as its users run it: the script checks, and the program itself on
// small scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "batch/script.h"
#include "support/batch_child.h"
#include "support/case_names.h"
#include "support/files.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::TempDir;

struct BadLine {
    const char* script;
    const char* error;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failing case would be shown as the raw bytes of two pointers.
void PrintTo(const BadLine& c, std::ostream* out) { *out << c.script; }

const BadLine kBadLines[] = {
    {"show\nfly away\n", "line 2: fly away:"},
    {"type Tnothing 5\n", "line 1:"},
    {"press 10\n", "line 1:"},
    {"press 10 abc\n", "line 1:"},
    {"press 10 1e999\n", "line 1:"},
    {"click Tsize\n", "line 1:"},
    {"during 2 during 3 show\n", "line 1:"},
    {"during -1 show\n", "line 1:"},
    {"during 2\n", "line 1:"},
    {"# note\n\nsnapshot\n", "line 3:"},
    {"snapshot \t \n", "line 1:"},
    {"show now\n", "line 1:"},
    {"  show\n", "line 1:"},
    {"during 5\t \n", "line 1:"},
    {"during +5 show\n", "line 1:"},
    {"during 1.5 show\n", "line 1:"},
    {"during 99999999999999999999x show\n", "line 1:"},
    {"during -99999999999999999999 show\n", "line 1:"},
    {"wheel 10 10 0\n", "line 1:"},
    {"wheel 10 10\n", "line 1:"},
    {"wheel 10 10 1.5\n", "line 1:"},
    {"wheel 10 10 +-1\n", "line 1:"},
    {"wheel 10 10 99999999999\n", "line 1:"},
    {"wheel x 10 1\n", "line 1:"},
    {"drag 1 2 3\n", "line 1:"},
    {"drag 1 2 3 4 5\n", "line 1:"},
    {"back 1\n", "line 1:"},
    {"forward now\n", "line 1:"},
    {"during -0 show\n", "line 1: during -0 show: '-0' is not a number of rows"},
    {"during +0 show\n", "line 1: during +0 show: '+0' is not a number of rows"},
    {"type TAmpl\t3\n", "line 1: type TAmpl\t3: the text of 'type TAmpl' starts after one space"},
    {"type TAmpl\t\n", "line 1:"},
    {"type  TAmpl\t 4\n", "line 1:"},
};

// Each bad script is a test of its own, named by its number in the table and its text.
class BatchScriptBadLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BatchScriptBadLine, IsRefusedWithItsNumber) {
    const BadLine& c = GetParam();
    const batch::ParseResult parsed = batch::parseScript(c.script);
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.script << parsed.error;
    EXPECT_TRUE(parsed.actions.empty());
}

INSTANTIATE_TEST_SUITE_P(BadLines, BatchScriptBadLine, ::testing::ValuesIn(kBadLines),
                         [](const ::testing::TestParamInfo<BadLine>& info) {
                             // GoogleTest needs a unique name for each case and accepts no blanks
                             // or punctuation in it, so the raw script cannot serve as the name;
                             // the index keeps similar scripts apart.
                             return testing::numberedCaseName(info.index, info.param.script);
                         });

TEST(BatchScript, TypedTextIsKeptExactly) {
    const batch::ParseResult parsed =
        batch::parseScript("type Tdirname   my dir/ \r\ntype TAmpl\r\n  # comment\nshow");
    // These two checks are fatal because the lines below index into `actions`, which is empty
    // after a refusal.
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.actions.size(), 3u);
    // Three spaces follow the box's name: the first separates, the other two belong to the text.
    // The space before the line end is kept too, while the `\r` counts as part of the line end and
    // is dropped.
    EXPECT_EQ(parsed.actions[0].text, "  my dir/ ");
    EXPECT_EQ(parsed.actions[1].text, "");
    EXPECT_EQ(parsed.actions[2].line, 4);
}

// Blanks are spaces or tabs, one or more between words, ignored at the end of a line;
// a typed text starts after the one space that follows the box's name and is kept exactly.
TEST(BatchScript, WordsAreOneOrMoreBlanksApart) {
    struct Case {
        const char* line;
        batch::ActionKind kind;
        std::string text;  // type and snapshot
        // -1 is free to mean no delay because a negative row count is itself a bad line.
        long long delay = -1;  // during; -1 for none
    };
    using batch::ActionKind;
    // Row counts too large for a `long long` are clamped to its maximum instead of refused:
    // 9223372036854775807 is that maximum, and 9223372036854775808, one more, gives the same
    // delay.
    const long long never = std::numeric_limits<long long>::max();
    const Case cases[] = {
        {"show \t ", ActionKind::Show, ""},
        {"click\tLFIO\t", ActionKind::Click, ""},
        {"press  \t10 20 ", ActionKind::Press, ""},
        {"type\tTAmpl 4 ", ActionKind::Type, "4 "},
        {"type  TAmpl  \t4", ActionKind::Type, " \t4"},
        {"type Tdirname   my dir/ \t", ActionKind::Type, "  my dir/ \t"},
        {"type TAmpl", ActionKind::Type, ""},
        {"type TAmpl ", ActionKind::Type, ""},
        {"type TAmpl  ", ActionKind::Type, " "},
        {"snapshot \t my shot.bmp \t", ActionKind::Snapshot, "my shot.bmp"},
        {"during\t3\t\tclick  Command_End ", ActionKind::Click, "", 3},
        {"during 3 type TAmpl  2", ActionKind::Type, " 2", 3},
        {"during 007 show", ActionKind::Show, "", 7},
        {"during 9223372036854775807 show", ActionKind::Show, "", never},
        {"during 9223372036854775808 show", ActionKind::Show, "", never},
        {"during 123456789012345678901234567890 show", ActionKind::Show, "", never},
        {"wheel\t1 2  +3 ", ActionKind::Wheel, ""},
        {"drag 1 2\t3 4\t", ActionKind::Drag, ""},
        {"back\t", ActionKind::Back, ""},
        {"during 2 forward", ActionKind::Forward, "", 2},
    };
    for (const Case& c : cases) {
        const batch::ParseResult parsed = batch::parseScript(std::string(c.line) + "\n");
        ASSERT_EQ(parsed.error, "") << c.line;
        ASSERT_EQ(parsed.actions.size(), 1u) << c.line;
        const batch::Action& action = parsed.actions[0];
        EXPECT_EQ(action.kind, c.kind) << c.line;
        EXPECT_EQ(action.text, c.text) << c.line;
        EXPECT_EQ(action.delayRows.value_or(-1), c.delay) << c.line;
        // The source is the line as written, with its blanks and without its newline, so a later
        // report can quote it; a clamped row count could not be turned back into the digits typed.
        EXPECT_EQ(action.source, c.line);
    }
}

// A coordinate is one number in the form of the number reading, the whole word, taken as
// a single precision value: an underflow is the nearest value, a number beyond single
// precision is a bad line.
TEST(BatchScript, CoordinatesAreWholeNumbersOfSinglePrecision) {
    struct Case {
        const char* word;
        std::optional<float> value;  // none: a bad line
    };
    // 3.4028234e38 lies slightly below the largest float but nearer to it than to the next one
    // down, so it rounds to the maximum; 3.5e38 is beyond the range and is refused.
    const float largest = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"350", 350.0f},     {"+1", 1.0f},         {"-1.5", -1.5f},
        {".5", 0.5f},        {"5.", 5.0f},         {"1E2", 100.0f},
        {"1e+2", 100.0f},    {"0.1", 0.1f},        {"1e-400", 0.0f},
        {"1e-320", 0.0f},    {"1e-40", 1e-40f},    {"3.4028234e38", largest},
        {"-3.4028234e38", -largest},
        {"+-1", {}},         {"-+1", {}},          {"--1", {}},
        {"++1", {}},         {"1-", {}},           {"1e", {}},
        {"1e+", {}},         {".", {}},            {"-", {}},
        {"0x10", {}},        {"inf", {}},          {"nan", {}},
        {"1,5", {}},         {"12abc", {}},        {"1e39", {}},
        {"-1e39", {}},       {"1e400", {}},        {"3.5e38", {}},
    };
    for (const Case& c : cases) {
        const std::string line = std::string("press ") + c.word + " 7";
        const batch::ParseResult parsed = batch::parseScript(line);
        if (!c.value) {
            EXPECT_EQ(parsed.error, "line 1: " + line + ": '" + c.word +
                                        "' is not a coordinate (a finite number)");
            // A refused line leaves no action, so the checks below would index an empty list.
            continue;
        }
        ASSERT_EQ(parsed.error, "") << c.word;
        // The comparison is exact, so `0.1` must give the very float the literal gives. It cannot
        // tell -0 from 0, which is why the sign of an underflow is checked separately with
        // `signbit`.
        EXPECT_EQ(parsed.actions[0].x, *c.value) << c.word;
        EXPECT_EQ(parsed.actions[0].y, 7.0f);
    }
    // An underflow keeps its sign, as the nearest double does.
    EXPECT_TRUE(std::signbit(batch::parseScript("dblclick -1e-400 0").actions.at(0).x));
}

// An action waiting for more rows than can ever be counted runs nothing and is reported at
// the end like any other that never came due.
TEST(BatchScript, AnActionThatCanNeverComeDueIsReported) {
    testing::Session session;
    // An action that never came due is not a failure of the run: the status stays 0 and the report
    // goes to the error stream.
    EXPECT_EQ(session.run("type Tsize 8\nduring 99999999999999999999 click LFIO\nclick Command_Start\n"
                          "show\n"),
              0);
    EXPECT_NE(session.out.str().find("LFIO=No\n"), std::string::npos);
    EXPECT_EQ(session.err.str(),
              "line 2: during 99999999999999999999 click LFIO: never ran: no render drew the rows it "
              "waited for\n");
}

using testing::Outcome;
using testing::readFile;
using testing::runBatchScript;

TEST(BatchProgram, RendersTheReadmeZoomIntoAFile) {
    TempDir dir;
    // Saving into a directory that does not exist fails, so `out` has to be there before the
    // script runs.
    std::filesystem::create_directory(dir.path / "out");
    const Outcome run = runBatchScript(
        "# zoom into one clicked point by 4, then save the picture\n"
        "type Tdirname out/\ntype TAmpl 4\npress 350 150\nclick LFIO\nclick Command_Start\nshow\n",
        dir.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Tpicture=2\n"), std::string::npos);
    EXPECT_NE(run.out.find("TY= 0\n"), std::string::npos);
    // The name carries the picture number, size, amplification and centre. The start-up view spans
    // -2.8 to 1.8 across and -2.3 to 2.3 down, so the press gives X = -2.8 + 350/500 * 4.6 = 0.42
    // and Y = -2.3 + 150/500 * 4.6 = -0.92.
    const std::string file = readFile(dir.path / "out/Quorvane.2.500.4.X0.42.Y-0.92.BMP");
    // 26 bytes of header and 500 rows of 500 * 3 = 1500 bytes, which need no padding as 1500 is a
    // multiple of 4.
    ASSERT_EQ(file.size(), 750026u);
    EXPECT_EQ(file.substr(0, 2), "BM");
}

TEST(BatchProgram, SnapshotMatchesTheSavedPicture) {
    TempDir dir;
    const Outcome run = runBatchScript(
        "type Tdirname ./\ntype Tsize 203\nclick LFIO\nclick Command_Start\nsnapshot shot.bmp\n", dir.path);
    EXPECT_EQ(run.status, 0);
    const std::string saved = readFile(dir.path / "Quorvane.1.203.1.X-0.5.Y0.BMP");
    // Size 203 makes padding necessary: a row has 203 * 3 = 609 bytes of colour and is filled up
    // to 612, the next multiple of 4. The comparison of the two files therefore covers the padding
    // bytes as well.
    ASSERT_EQ(saved.size(), 26u + 203u * 612u);
    EXPECT_EQ(readFile(dir.path / "shot.bmp"), saved);
}

TEST(BatchProgram, ExitStatusesAndMessages) {
    TempDir dir;
    // A script that does not parse gives status 2; the other runs here parse, and end with 0
    // whatever happens while they run.
    const Outcome bad = runBatchScript("show\nbogus line\n", dir.path);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("line 2: bogus line"), std::string::npos);

    const Outcome ended = runBatchScript("click Command_End\nshow\n", dir.path);
    EXPECT_EQ(ended.status, 0);
    // End stops the script as well as the program, so the `show` after it prints nothing.
    EXPECT_EQ(ended.out, "");

    // No render is started here, so the five rows are never drawn and the action is reported at
    // the end.
    const Outcome late = runBatchScript("during 5 show\n", dir.path);
    EXPECT_EQ(late.status, 0);
    EXPECT_NE(late.err.find("line 1: during 5 show"), std::string::npos);

    const Outcome missing = runBatchScript(
        "type Tdirname ./no/such/dir/\nclick LFIO\ntype Tsize 201\nclick Command_Start\nshow\n", dir.path);
    EXPECT_EQ(missing.status, 0);
    const std::string& err = missing.err;
    EXPECT_NE(err.find("./no/such/dir/Quorvane.1.201.1.X-0.5.Y0.BMP"), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    // Rows count from 0, so 200 is the last of 201: a file that cannot be written does not cut the
    // drawing short.
    EXPECT_NE(missing.out.find("TY= 200\n"), std::string::npos);  // drawn, not saved
}

}  // namespace
}  // namespace quorvane
