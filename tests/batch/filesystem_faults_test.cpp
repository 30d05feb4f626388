// Picture files the system will not take: a missing directory, one the user may not write
// to, names the file system refuses, a file size limit that cuts a write short, a full
// device, a directory where the file should go. Each is reported with the path and the
// system's reason, the render runs to its end, the next render saves as usual, nothing
// wrong is left behind and no file stays open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_child.h"
#include "support/case_names.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::Session;
using testing::TempDir;

constexpr uid_t kNobody = 65534;
constexpr uintmax_t kFileOf201 = 26 + 201 * (3 * 201 + 1);
const std::string kPicture = "Quorvane.1.201.1.X-0.5.Y0.BMP";
// The render after the fault is a small one, so that it fits the file size limit too.
const std::string kGoodPicture = "Quorvane.1.20.1.X-0.5.Y0.BMP";
constexpr uintmax_t kGoodFile = 26 + 20 * 3 * 20;

using testing::Outcome;
using testing::openDescriptors;
using testing::readFile;

// How the program is run: as an unprivileged user, under a file size limit, with its
// standard output going elsewhere than to the test.
struct Conditions {
    bool asNobody = false;
    rlim_t fileSize = RLIM_INFINITY;
    const char* output = nullptr;
};

constexpr int kCannotBecomeNobody = 124;
using testing::kCannotRun;

// Runs quorvane-batch on `script` in a child process that takes on the conditions first. A
// program that hangs is ended by an alarm after a minute.
Outcome runProgram(const std::string& script, const fs::path& dir, const Conditions& conditions) {
    const auto takeOnConditions = [&conditions]() -> int {
        if (conditions.fileSize != RLIM_INFINITY) {
            // As a shell's "ulimit -f" leaves it: a write past the limit raises SIGXFSZ,
            // whose default action ends the program unless the program ignores it.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{conditions.fileSize, conditions.fileSize};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return testing::kChildSetupFailed;
        }
        if (conditions.asNobody && geteuid() != kNobody &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            return kCannotBecomeNobody;
        return 0;
    };
    return testing::runBatchScript(script, dir, takeOnConditions, conditions.output);
}

struct Fault {
    std::string name;
    std::function<void(const fs::path& dir)> prepare;  // lays out the trap in `dir`
    std::string directory;  // Tdirname, below `dir`
    std::string file;       // Tflname
    std::string reason;     // the system's words, or the program's for a NUL
    Conditions conditions;
    bool opened;            // the file opens, and a write fails
    std::function<void(const fs::path& dir)> leftBehind;  // what must (not) be there after
};

std::string pathOf(const fs::path& dir, const Fault& fault) {
    return dir.string() + "/" + fault.directory + fault.file + ".1.201.1.X-0.5.Y0.BMP";
}

// The faulty render at 201 x 201, then a render of 20 x 20 into a good directory.
std::string scriptFor(const fs::path& dir, const Fault& fault) {
    return "type Tsize 201\ntype Tdirname " + dir.string() + "/" + fault.directory +
           "\ntype Tflname " + fault.file + "\nclick LFIO\nclick Command_Start\nshow\n"
           "type Tsize 20\ntype Tdirname " + (dir / "good").string() + "/\ntype Tflname Quorvane\n"
           "click Command_Start\nshow\n";
}

void prepareGoodDirectory(const fs::path& dir) {
    fs::create_directory(dir / "good");
    fs::permissions(dir / "good", fs::perms::all);  // for a run as another user too
}

void expectOnlyTheGoodPicture(const fs::path& dir) {
    const fs::path good = dir / "good" / kGoodPicture;
    ASSERT_TRUE(fs::exists(good));
    EXPECT_EQ(fs::file_size(good), kGoodFile);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "good"), {}), 1);
}

void nothingAt(const fs::path& path) { EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path; }

std::vector<Fault> faults() {
    const std::string longName(300, 'n');
    const std::string nul("a\0b", 3);
    return {
        {"missing directory", nullptr, "absent/", "Quorvane", std::strerror(ENOENT), {}, false,
         [](const fs::path& dir) { nothingAt(dir / "absent"); }},
        {"name over 255 bytes", nullptr, "", longName, std::strerror(ENAMETOOLONG), {}, false,
         [](const fs::path& dir) { EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1); }},
        {"plain file as a directory",
         [](const fs::path& dir) { std::ofstream(dir / "plain") << "kept"; }, "plain/", "Quorvane",
         std::strerror(ENOTDIR), {}, false,
         [](const fs::path& dir) { EXPECT_EQ(readFile(dir / "plain"), "kept"); }},
        {"NUL in the name", nullptr, "", nul, "the name holds a NUL character", {}, false,
         [](const fs::path& dir) { nothingAt(dir / "a"); }},
        {"directory at the file's path",
         [](const fs::path& dir) { fs::create_directory(dir / kPicture); }, "", "Quorvane",
         std::strerror(EISDIR), {}, false,
         [](const fs::path& dir) {
             EXPECT_TRUE(fs::is_directory(dir / kPicture));
             EXPECT_TRUE(fs::is_empty(dir / kPicture));
         }},
        // The header and two rows of 201 fit; the third row's write is cut short. The good
        // picture fits.
        {"file size limit", nullptr, "", "Quorvane", std::strerror(EFBIG),
         {false, static_cast<rlim_t>(26 + 2 * 604 + 100)}, true,
         [](const fs::path& dir) { nothingAt(dir / kPicture); }},
        // The file's path leads to a full device: nothing to remove there, and the link stays.
        {"full device",
         [](const fs::path& dir) { fs::create_symlink("/dev/full", dir / kPicture); }, "", "Quorvane",
         std::strerror(ENOSPC), {}, true,
         [](const fs::path& dir) {
             EXPECT_TRUE(fs::is_symlink(dir / kPicture));
             EXPECT_TRUE(fs::is_character_file("/dev/full"));
         }},
    };
}

// A directory the user may not write to, for a run as an unprivileged user: root writes
// anywhere, so as root the program is run as nobody.
Fault lockedDirectory() {
    return {"directory without write permission",
            [](const fs::path& dir) {
                fs::create_directory(dir / "locked");
                fs::permissions(dir / "locked", fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
                if (geteuid() != 0) fs::permissions(dir / "locked", fs::perms::owner_write, fs::perm_options::remove);
            },
            "locked/", "Quorvane", std::strerror(EACCES), {geteuid() == 0, RLIM_INFINITY}, false,
            [](const fs::path& dir) { EXPECT_TRUE(fs::is_empty(dir / "locked")); }};
}

void expectReported(const Outcome& outcome, const fs::path& dir, const Fault& fault) {
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // One message, naming the path and the reason.
    const std::vector<std::string> lines = testing::withoutSavedNotes(testing::linesOf(outcome.err));
    ASSERT_EQ(lines.size(), 1u) << outcome.err;
    std::string quotedPath = "\"";
    quotedPath.append(pathOf(dir, fault)).append("\"");
    EXPECT_NE(lines[0].find(quotedPath), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(fault.reason), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(fault.opened ? "could not be written" : "could not be opened"), std::string::npos)
        << lines[0];
    // The render ran to its last row: a saved one ends on row 0, an unsaved one on row 200.
    const std::string first = outcome.out.substr(0, outcome.out.find("Tpicture=", 1));
    EXPECT_NE(first.find(fault.opened ? "\nTY= 0\n" : "\nTY= 200\n"), std::string::npos) << first;
    EXPECT_NE(outcome.out.find("Tpicture=", 1), std::string::npos) << "the script did not run to its end";
}

void runFault(const Fault& fault) {
    SCOPED_TRACE(fault.name);
    TempDir dir;
    prepareGoodDirectory(dir.path);
    if (fault.prepare) fault.prepare(dir.path);
    const Outcome outcome = runProgram(scriptFor(dir.path, fault), dir.path, fault.conditions);
    if (outcome.status == kCannotBecomeNobody || outcome.status == kCannotRun)
        GTEST_SKIP() << "quorvane-batch cannot be run as an unprivileged user here (" << testing::batchProgramPath()
                     << " must be reachable by user " << kNobody << ")";
    expectReported(outcome, dir.path, fault);
    expectOnlyTheGoodPicture(dir.path);
    fault.leftBehind(dir.path);
}

// Each fault is a test of its own, named by the fault.
class FileSystemFault : public ::testing::TestWithParam<Fault> {};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

TEST_P(FileSystemFault, ReportedAndTheNextRenderSaves) { runFault(GetParam()); }

TEST(FileSystemFaults, DirectoryWithoutWritePermission) {
    if (geteuid() != 0) {
        TempDir probe;
        lockedDirectory().prepare(probe.path);
        if (access((probe.path / "locked").c_str(), W_OK) == 0)
            GTEST_SKIP() << "this user may write to a directory without write permission";
    }
    runFault(lockedDirectory());
}

TEST(FileSystemFaults, SnapshotOntoAFullDeviceKeepsTheDevice) {
    TempDir dir;
    fs::create_symlink("/dev/full", dir.path / "shot.bmp");
    const Outcome outcome = runProgram("type Tsize 201\nsnapshot shot.bmp\nsnapshot ok.bmp\n", dir.path, {});
    ASSERT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.err.find("\"shot.bmp\""), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(std::strerror(ENOSPC)), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("removed"), std::string::npos) << outcome.err;
    EXPECT_TRUE(fs::is_symlink(dir.path / "shot.bmp"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(fs::file_size(dir.path / "ok.bmp"), kFileOf201);
}

TEST(FileSystemFaults, StandardOutputOnAFullDevice) {
    TempDir dir;
    const Outcome outcome = runProgram("type Tsize 201\nshow\n", dir.path, {false, RLIM_INFINITY, "/dev/full"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("cannot write standard output: " + std::string(std::strerror(ENOSPC))),
              std::string::npos)
        << outcome.err;
}

// A reader that has gone (`quorvane-batch s.txt | head -1`): every `show` fails, the rest
// of the script still runs and saves its picture whole, and the run ends with status 1.
TEST(FileSystemFaults, StandardOutputIntoAPipeWithoutReader) {
    TempDir dir;
    const auto pipeWithoutReader = [] {
        int ends[2];
        if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], 1) < 0) return testing::kChildSetupFailed;
        std::signal(SIGPIPE, SIG_DFL);  // as a shell leaves it
        return 0;
    };
    const Outcome outcome = testing::runBatchScript(
        "type Tsize 201\ntype Tdirname " + dir.dir() + "\nclick LFIO\nshow\nclick Command_Start\nshow\n",
        dir.path, pipeWithoutReader);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("cannot write standard output: " + std::string(std::strerror(EPIPE))),
              std::string::npos) << outcome.err;
    ASSERT_TRUE(fs::exists(dir.path / kPicture));
    EXPECT_EQ(fs::file_size(dir.path / kPicture), kFileOf201);
}

// The same faults in-process, where the test sees the program's descriptors: none of the
// failed files, nor the good one, stays open. The user and the file size limit are taken
// on for the run alone and given back.
class AsUserAndLimit {
public:
    explicit AsUserAndLimit(const Conditions& conditions) {
        if (conditions.fileSize != RLIM_INFINITY) {
            getrlimit(RLIMIT_FSIZE, &saved_);
            previous_ = std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{conditions.fileSize, saved_.rlim_max};
            limited_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        if (conditions.asNobody) switched_ = seteuid(kNobody) == 0;
    }
    ~AsUserAndLimit() {
        if (switched_) {
            EXPECT_EQ(seteuid(0), 0);
        }
        if (limited_) {
            setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, previous_);
        }
    }
    AsUserAndLimit(const AsUserAndLimit&) = delete;
    AsUserAndLimit& operator=(const AsUserAndLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool limited_ = false, switched_ = false;
};

// In-process, where the test sees the program's descriptors.
void expectNoFileStaysOpen(const Fault& fault) {
    TempDir dir;
    prepareGoodDirectory(dir.path);
    if (fault.prepare) fault.prepare(dir.path);
    const size_t before = openDescriptors();
    Session session;
    {
        AsUserAndLimit as(fault.conditions);
        session.run(scriptFor(dir.path, fault));
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_NE(session.err.str().find(fault.reason), std::string::npos) << session.err.str();
    expectOnlyTheGoodPicture(dir.path);
}

TEST_P(FileSystemFault, NoFileStaysOpen) { expectNoFileStaysOpen(GetParam()); }

std::string nameOf(const ::testing::TestParamInfo<Fault>& info) { return testing::caseName(info.param.name); }

INSTANTIATE_TEST_SUITE_P(Faults, FileSystemFault, ::testing::ValuesIn(faults()), nameOf);

// Only root can take on another user in-process, and a directory without write permission
// stops only another user.
TEST(FileSystemFaults, NoFileStaysOpenInADirectoryWithoutWritePermission) {
    if (geteuid() != 0) GTEST_SKIP() << "the run as another user needs root";
    expectNoFileStaysOpen(lockedDirectory());
}

}  // namespace
}  // namespace quorvane
