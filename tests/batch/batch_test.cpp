// quorvane-batch as its users run it: the script checks, and the program itself on
// small scripts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "batch/script.h"
#include "support/batch_child.h"
#include "support/session.h"

namespace quorvane {
namespace {

using testing::TempDir;

TEST(BatchScript, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        const batch::ParseResult parsed = batch::parseScript(c.script);
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.script << parsed.error;
        EXPECT_TRUE(parsed.actions.empty());
    }
}

TEST(BatchScript, TypedTextIsKeptExactly) {
    const batch::ParseResult parsed =
        batch::parseScript("type Tdirname   my dir/ \r\ntype TAmpl\r\n  # comment\nshow");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.actions.size(), 3u);
    EXPECT_EQ(parsed.actions[0].text, "  my dir/ ");
    EXPECT_EQ(parsed.actions[1].text, "");
    EXPECT_EQ(parsed.actions[2].line, 4);
}

struct BatchRun {
    int status;
    std::string out;
};

// Runs the real program on a script, in `dir`.
BatchRun runBatch(const std::string& script, const std::filesystem::path& dir) {
    const auto scriptPath = dir / "script.txt";
    std::ofstream(scriptPath) << script;
    const std::string command = "cd '" + dir.string() + "' && '" QUORVANE_BATCH_PATH "' '" +
                                scriptPath.string() + "' 2>stderr.txt";
    BatchRun run{};
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> chunk;
    for (size_t n; (n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) run.out.append(chunk.data(), n);
    run.status = WEXITSTATUS(pclose(pipe));
    return run;
}

using testing::readFile;

TEST(BatchProgram, RendersTheReadmeZoomIntoAFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "out");
    const BatchRun run = runBatch(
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
    const BatchRun run = runBatch("type Tdirname ./\ntype Tsize 203\nclick LFIO\nclick Command_Start\n"
                             "snapshot shot.bmp\n", dir.path);
    EXPECT_EQ(run.status, 0);
    const std::string saved = readFile(dir.path / "Quorvane.1.203.1.X-0.5.Y0.BMP");
    ASSERT_EQ(saved.size(), 26u + 203u * 612u);
    EXPECT_EQ(readFile(dir.path / "shot.bmp"), saved);
}

TEST(BatchProgram, ExitStatusesAndMessages) {
    TempDir dir;
    EXPECT_EQ(runBatch("show\nbogus line\n", dir.path).status, 2);
    EXPECT_NE(readFile(dir.path / "stderr.txt").find("line 2: bogus line"), std::string::npos);

    const BatchRun ended = runBatch("click Command_End\nshow\n", dir.path);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");

    const BatchRun late = runBatch("during 5 show\n", dir.path);
    EXPECT_EQ(late.status, 0);
    EXPECT_NE(readFile(dir.path / "stderr.txt").find("line 1: during 5 show"), std::string::npos);

    const BatchRun missing = runBatch("type Tdirname ./no/such/dir/\nclick LFIO\ntype Tsize 201\n"
                                 "click Command_Start\nshow\n", dir.path);
    EXPECT_EQ(missing.status, 0);
    const std::string err = readFile(dir.path / "stderr.txt");
    EXPECT_NE(err.find("./no/such/dir/Quorvane.1.201.1.X-0.5.Y0.BMP"), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    EXPECT_NE(missing.out.find("TY= 200\n"), std::string::npos);  // drawn, not saved
}

}  // namespace
}  // namespace quorvane
