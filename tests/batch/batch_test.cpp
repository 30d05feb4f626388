// quorvane-batch as its users run it: the script checks, and the program itself on
// small scripts.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/script.h"
#include "support/batch_child.h"
#include "support/case_names.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::TempDir;

struct BadLine {
    const char* script;
    const char* error;
};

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
                             return testing::numberedCaseName(info.index, info.param.script);
                         });

TEST(BatchScript, TypedTextIsKeptExactly) {
    const batch::ParseResult parsed =
        batch::parseScript("type Tdirname   my dir/ \r\ntype TAmpl\r\n  # comment\nshow");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.actions.size(), 3u);
    EXPECT_EQ(parsed.actions[0].text, "  my dir/ ");
    EXPECT_EQ(parsed.actions[1].text, "");
    EXPECT_EQ(parsed.actions[2].line, 4);
}

using testing::Outcome;
using testing::readFile;
using testing::runBatchScript;

TEST(BatchProgram, RendersTheReadmeZoomIntoAFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "out");
    const Outcome run = runBatchScript(
        "# zoom into one clicked point by 4, then save the picture\n"
        "type Tdirname out/\ntype TAmpl 4\npress 350 150\nclick LFIO\nclick Command_Start\nshow\n",
        dir.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Tpicture=2\n"), std::string::npos);
    EXPECT_NE(run.out.find("TY= 0\n"), std::string::npos);
    const std::string file = readFile(dir.path / "out/Quorvane.2.500.4.X0.42.Y-0.92.BMP");
    ASSERT_EQ(file.size(), 750026u);
    EXPECT_EQ(file.substr(0, 2), "BM");
}

TEST(BatchProgram, SnapshotMatchesTheSavedPicture) {
    TempDir dir;
    const Outcome run = runBatchScript(
        "type Tdirname ./\ntype Tsize 203\nclick LFIO\nclick Command_Start\nsnapshot shot.bmp\n", dir.path);
    EXPECT_EQ(run.status, 0);
    const std::string saved = readFile(dir.path / "Quorvane.1.203.1.X-0.5.Y0.BMP");
    ASSERT_EQ(saved.size(), 26u + 203u * 612u);
    EXPECT_EQ(readFile(dir.path / "shot.bmp"), saved);
}

TEST(BatchProgram, ExitStatusesAndMessages) {
    TempDir dir;
    const Outcome bad = runBatchScript("show\nbogus line\n", dir.path);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("line 2: bogus line"), std::string::npos);

    const Outcome ended = runBatchScript("click Command_End\nshow\n", dir.path);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");

    const Outcome late = runBatchScript("during 5 show\n", dir.path);
    EXPECT_EQ(late.status, 0);
    EXPECT_NE(late.err.find("line 1: during 5 show"), std::string::npos);

    const Outcome missing = runBatchScript(
        "type Tdirname ./no/such/dir/\nclick LFIO\ntype Tsize 201\nclick Command_Start\nshow\n", dir.path);
    EXPECT_EQ(missing.status, 0);
    const std::string& err = missing.err;
    EXPECT_NE(err.find("./no/such/dir/Quorvane.1.201.1.X-0.5.Y0.BMP"), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    EXPECT_NE(missing.out.find("TY= 200\n"), std::string::npos);  // drawn, not saved
}

}  // namespace
}  // namespace quorvane
