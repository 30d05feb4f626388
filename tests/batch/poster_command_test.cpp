// quorvane-batch poster through the real binary: what it writes, the command lines it
// refuses (status 2), the files it cannot write (status 1, nothing left behind), its
// progress lines, and an interrupt in the middle of a poster.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "batch/poster_command.h"
#include "support/batch_child.h"
#include "support/files.h"
#include "support/memory_limit.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::readFile;
using testing::runChild;
using testing::TempDir;

constexpr uid_t kNobody = 65534;

Outcome poster(const std::vector<std::string>& args, const fs::path& dir,
               const std::function<int()>& prepare = {},
               const std::function<void(pid_t)>& whileRunning = {}) {
    std::vector<std::string> all{"poster"};
    all.insert(all.end(), args.begin(), args.end());
    return runChild(testing::batchProgramPath(), all, dir, prepare, nullptr, whileRunning);
}

const std::vector<std::string> kTypedView{"--centre", "0.42,-0.92", "--amplification", "4"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(PosterCommand, ViewFromAPicturesName) {
    struct Case {
        const char* name;
        double x, y, a;
    };
    const Case cases[] = {
        {"out/Quorvane.2.500.4.X0.42.Y-0.92.BMP", 0.42, -0.92, 4},
        {"/a/b.c/my.view.3.500.2.5.X-1.Y1e-05.bmp", -1, 1e-05, 2.5},
        {"v.1.16384.460000000.X0.43059821276.Y-0.15730391281.BMP", 0.43059821276, -0.15730391281,
         460000000},
        {".0.1.1e+20.X-0.5.Y0.BMP", -0.5, 0, 1e20},
    };
    for (const Case& c : cases) {
        const auto view = batch::viewFromPictureName(c.name);
        ASSERT_TRUE(view) << c.name;
        EXPECT_EQ(view->xcenter, c.x) << c.name;
        EXPECT_EQ(view->ycenter, c.y) << c.name;
        EXPECT_EQ(view->amplification, c.a) << c.name;
    }
    for (const char* bad : {"Quorvane.2.500.4.X0.42.Y-0.92.PNG", "Quorvane.2.500.4.X0.42.BMP",
                            "Quorvane.4.X0.42.Y-0.92.BMP", "Quorvane.2.500.4.Xa.Y1.BMP", ""})
        EXPECT_FALSE(batch::viewFromPictureName(bad)) << bad;
}

TEST(PosterCommand, WritesTheViewNamedByAPictureOrTyped) {
    TempDir dir;
    const Outcome typed = poster(with({"--size", "90x40", "typed.png", "--threads", "2"}, kTypedView), dir.path);
    ASSERT_EQ(typed.status, 0) << typed.err;
    EXPECT_NE(typed.err.find("Poster \"typed.png\" written: 90 x 40 pixels."), std::string::npos) << typed.err;
    // Not a terminal: a plain line each 5 %, the last at 100 %.
    EXPECT_EQ(typed.err.rfind("5 % (2 of 40 rows)", 0), 0u) << typed.err;
    EXPECT_NE(typed.err.find("100 % (40 of 40 rows)"), std::string::npos);
    // A deep PNG counts its rows twice (the first pass finds the lowest count): the lines
    // cover both passes.
    const Outcome deep = poster(with({"--size", "90x40", "deep.png", "--precision", "deep"}, kTypedView), dir.path);
    ASSERT_EQ(deep.status, 0) << deep.err;
    EXPECT_EQ(deep.err.rfind("5 % (pass 1 of 2: 4 of 40 rows)", 0), 0u) << deep.err;
    EXPECT_NE(deep.err.find("50 % (pass 1 of 2: 40 of 40 rows)"), std::string::npos) << deep.err;
    EXPECT_NE(deep.err.find("55 % (pass 2 of 2: 4 of 40 rows)"), std::string::npos) << deep.err;
    EXPECT_NE(deep.err.find("100 % (pass 2 of 2: 40 of 40 rows)"), std::string::npos) << deep.err;
    const Outcome named = poster({"--size=90x40", "--from", "some/dir/my.pic.2.500.4.X0.42.Y-0.92.BMP",
                                  "--simd", "off", "named.png"}, dir.path);
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(readFile(dir.path / "named.png"), readFile(dir.path / "typed.png"));
    EXPECT_TRUE(fs::exists(dir.path / "named.png"));
    const Outcome help = poster({"--help"}, dir.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: quorvane-batch poster"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status: 0 written"), std::string::npos);
}

// The centre and the amplification are read as the panel's boxes read theirs: a centre
// copied from the boxes (" 0.3", its signed form), a "+", blanks around, and an underflow
// that reads as the nearest double all name the same view as the plain numbers; in deep
// precision too, whose PNG holds the centre's digits.
// A double poster of a view deeper than double draws faithfully is written as asked, with
// a note after it that says so and names the deep precision (the shorter side spans the
// view: 2 pixels here); a deep poster of the same view, or a double one of a shallow view,
// has no note.
TEST(PosterCommand, ADoublePosterTooDeepForDoubleSaysSo) {
    TempDir dir;
    const std::string note = "note: this view is deeper than double precision draws faithfully";
    struct Case {
        std::vector<std::string> args;
        std::string apart;  // empty: no note
    };
    const Case cases[] = {
        {{"--centre", "-0.5,0", "--amplification", "1e12"}, "lie 20716 units in the last place apart"},
        {{"--centre", "-0.5,0", "--amplification", "1e40"}, "lie less than one unit in the last place apart"},
        {{"--centre", "-0.5,0", "--amplification", "1e12", "--precision", "deep"}, ""},
        {kTypedView, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--size", "500x2", "p.bmp"});
        const Outcome made = poster(args, dir.path);
        ASSERT_EQ(made.status, 0) << made.err;
        const size_t written = made.err.find("Poster \"p.bmp\" written");
        const size_t at = made.err.find(note);
        if (c.apart.empty()) {
            EXPECT_EQ(at, std::string::npos) << made.err;
            continue;
        }
        EXPECT_GT(at, written) << made.err;
        EXPECT_NE(made.err.find(c.apart + ", fewer than 65536. --precision deep draws it truly.", at),
                  std::string::npos) << made.err;
    }
}

TEST(PosterCommand, NumbersAreReadAsThePanelReadsThem) {
    TempDir dir;
    struct Case {
        std::vector<std::string> view, same;
        std::vector<std::string> precisions;  // deep keeps every digit: 1e-400 is not 0 there
    };
    const Case cases[] = {
        {{"--centre", " 0.3,-0.2", "--amplification", "+4 "}, {"--centre", "0.3,-0.2", "--amplification", "4"},
         {"double", "deep"}},
        {{"--centre", "0.3 , -0.2", "--amplification", " 4"}, {"--centre", "0.3,-0.2", "--amplification", "4"},
         {"double", "deep"}},
        {{"--centre", "1e-400,-0.", "--amplification", "2"}, {"--centre", "0,0", "--amplification", "2"},
         {"double"}},
    };
    for (const Case& c : cases) {
        for (const std::string& precision : c.precisions) {
            const Outcome read = poster(with({"--size", "30x20", "--precision", precision, "a.png"}, c.view), dir.path);
            const Outcome plain = poster(with({"--size", "30x20", "--precision", precision, "b.png"}, c.same), dir.path);
            ASSERT_EQ(read.status, 0) << c.view[1] << read.err;
            ASSERT_EQ(plain.status, 0) << plain.err;
            EXPECT_TRUE(readFile(dir.path / "a.png") == readFile(dir.path / "b.png")) << c.view[1] << precision;
        }
    }
    // A name that is its extension alone is a hidden file of that format.
    EXPECT_EQ(poster(with({"--size", "8", ".bmp"}, kTypedView), dir.path).status, 0);
    EXPECT_EQ(fs::file_size(dir.path / ".bmp"), 26u + 8 * 24);
}

TEST(PosterCommand, BadCommandLinesAreRefusedWithStatus2) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "give exactly one poster file"},
        {with({"--size", "0x5", "p.png"}, kTypedView), "each side must be 1 to 1000000"},
        {with({"--size", "1000001x2", "p.png"}, kTypedView), "each side must be 1 to 1000000"},
        {with({"--size", "20*30", "p.png"}, kTypedView), "give it as WIDTHxHEIGHT"},
        {with({"--size", "2.5x3", "p.png"}, kTypedView), "give it as WIDTHxHEIGHT"},
        {with({"p.png"}, kTypedView), "give the poster's size"},
        {{"--size", "9", "p.png"}, "give the view with --from PICTURE or with --centre"},
        {{"--size", "9", "--from", "picture.png", "p.png"}, "does not name a view"},
        {with({"--size", "9", "--from", "Q.1.5.4.X0.Y0.BMP", "p.png"}, kTypedView), "not both"},
        {{"--size", "9", "--from", "Q.1.1.1e400.X0.Y0.BMP", "p.png"}, "names an amplification beyond the double range"},
        {{"--size", "9", "--from", "Q.1.1.1.X1e400.Y0.BMP", "p.png"}, "names a centre beyond the double range"},
        {{"--size", "9", "--from", "Q.1.1.1.X0.Y-1e400.BMP", "p.png"}, "names a centre beyond the double range"},
        {{"--size", "9", "--centre", "1e400,0", "--amplification", "2", "p.png"}, "give it as X,Y"},
        {{"--size", "9", "--centre", "\t1,1", "--amplification", "2", "p.png"}, "give it as X,Y"},
        {{"--size", "9", "--centre", "1,1", "--amplification", "1e-400", "p.png"}, "other than 0"},
        {{"--size", "9", "--centre", "1", "--amplification", "2", "p.png"}, "give it as X,Y"},
        {{"--size", "9", "--centre", "1,nan", "--amplification", "2", "p.png"}, "give it as X,Y"},
        {{"--size", "9", "--centre", "1,1", "--amplification", "0", "p.png"}, "other than 0"},
        {with({"--size", "9", "--threads", "-1", "p.png"}, kTypedView), "--threads \"-1\" refused"},
        {with({"--size", "9", "--simd", "neon", "p.png"}, kTypedView), "off, sse2, avx2 or avx512"},
        {with({"--size", "9", "--frobnicate", "p.png"}, kTypedView), "unknown option --frobnicate"},
        {with({"--size", "9", "p.png", "q.png"}, kTypedView), "give exactly one poster file"},
        {with({"--size", "9", "p.tif"}, kTypedView), "must end in .bmp, .png or .npy"},
        {with({"--size", "40000x40000", "p.bmp"}, kTypedView), "more than the format's"},
        // The view's own refusal, led by the poster's lead once.
        {{"--size", "8", "--centre", "0,0", "--amplification", "1e1300", "--precision", "deep", "p.png"},
         "poster: Poster refused: its pixels are 5.75e-1301 apart, finer than"},
        {with({"--size", "9", "p.png", "--threads"}, kTypedView), "--threads needs a value"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = poster(c.args, dir.path);
        EXPECT_EQ(outcome.status, 2) << c.message << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        const std::string firstLine = outcome.err.substr(0, outcome.err.find('\n'));
        EXPECT_TRUE(firstLine.ends_with(".") && !firstLine.ends_with("..")) << firstLine;
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
}

constexpr int kCannotBecomeNobody = 124;

Outcome failedPoster(const fs::path& dir, const std::string& file, const std::string& size,
                     const std::function<int()>& prepare = {}) {
    const Outcome outcome =
        poster(with({"--size", size, "--threads", "256", file}, kTypedView), dir, prepare);
    EXPECT_FALSE(fs::exists(dir / file)) << file;
    return outcome;
}

TEST(PosterCommand, FilesThatCannotBeWrittenAreReportedWithStatus1) {
    TempDir dir;
    const auto limitedTo100kB = [] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        const rlimit limit{100000, 100000};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : testing::kChildSetupFailed;
    };
    // As a shell's "ulimit -f" leaves it: a write past the limit raises SIGXFSZ, whose
    // default ends the process.
    const auto limitedTo100kBBySignal = [] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{100000, 100000};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : testing::kChildSetupFailed;
    };
    struct Case {
        std::string file, size;
        std::function<int()> prepare;
        std::string message;
    };
    const Case cases[] = {
        {"no/such/p.png", "50", {}, "\"no/such/p.png\" could not be opened: " + std::string(std::strerror(ENOENT))},
        {"huge.npy", "1000000x1000000", {}, "it needs 2000000000128 bytes and its file system has"},
        {"huge.png", "1000000", {}, "\"huge.png\" not written: it needs"},
        {"cut.bmp", "400x300", limitedTo100kB,
         "\"cut.bmp\" could not be written: " + std::string(std::strerror(EFBIG)) +
             ". The incomplete file was removed."},
        {"cut2.bmp", "400x300", limitedTo100kBBySignal,
         "\"cut2.bmp\" could not be written: " + std::string(std::strerror(EFBIG)) +
             ". The incomplete file was removed."},
    };
    for (const Case& c : cases) {
        const Outcome outcome = failedPoster(dir.path, c.file, c.size, c.prepare);
        EXPECT_EQ(outcome.status, 1) << c.file << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
}

// A file system of 64 KiB of its own (a tmpfs mounted in the program's own mount namespace,
// gone when it ends) refuses a poster of 120 KiB before its first row.
TEST(PosterCommand, TinyFileSystemRefusesAPosterThatWouldNotFit) {
    constexpr int kCannotMount = 123;
    TempDir dir;
    fs::create_directory(dir.path / "tiny");
    const std::string tiny = (dir.path / "tiny").string();
    const auto mountTiny = [&tiny] {
        const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=64k") == 0;
        return mounted ? 0 : kCannotMount;
    };
    const Outcome outcome = failedPoster(dir.path, "tiny/p.bmp", "200", mountTiny);
    if (outcome.status == kCannotMount) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("\"tiny/p.bmp\" not written: it needs 120026 bytes and its file "
                               "system has 65536 bytes free."),
              std::string::npos) << outcome.err;
    EXPECT_TRUE(fs::is_empty(dir.path / "tiny"));
    // Through a link the room is that of the folder the link leads to.
    fs::create_symlink("tiny/p.bmp", dir.path / "link.bmp");
    const Outcome linked = failedPoster(dir.path, "link.bmp", "200", mountTiny);
    EXPECT_NE(linked.err.find("\"link.bmp\" not written: it needs 120026 bytes and its file "
                              "system has 65536 bytes free."),
              std::string::npos) << linked.err;
    EXPECT_TRUE(fs::is_empty(dir.path / "tiny"));
}

// The rows that 256 workers may compute ahead, a million pixels wide, need more memory than
// the program has: the poster is not written, and says why.
TEST(PosterCommand, PosterBeyondTheMemoryIsReportedWithStatus1) {
    if (!testing::kAddressSpaceLimitsWork) GTEST_SKIP() << "address space limits do not work under ASan";
    TempDir dir;
    const Outcome outcome = failedPoster(dir.path, "wide.npy", "1000000x400", [] {
        return testing::limitAddressSpace(512 * testing::kMiB, testing::kChildSetupFailed);
    });
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("\"wide.npy\" not written: the memory for its rows could not be had."),
              std::string::npos) << outcome.err;
}

// Root writes anywhere, so as root the program is run as nobody.
TEST(PosterCommand, UnwritableDirectoryIsReportedWithStatus1) {
    TempDir dir;
    fs::create_directory(dir.path / "locked");
    if (geteuid() != 0) fs::permissions(dir.path / "locked", fs::perms::owner_write, fs::perm_options::remove);
    if (geteuid() != 0 && access((dir.path / "locked").c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user may write to a directory without write permission";
    const auto asNobody = [] {
        if (geteuid() != 0) return 0;
        return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0
                   ? 0 : kCannotBecomeNobody;
    };
    const Outcome outcome = failedPoster(dir.path, "locked/p.png", "50", asNobody);
    if (outcome.status == kCannotBecomeNobody || outcome.status == testing::kCannotRun)
        GTEST_SKIP() << "quorvane-batch cannot be run as an unprivileged user here";
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("\"locked/p.png\" could not be opened: " + std::string(std::strerror(EACCES))),
              std::string::npos) << outcome.err;
    EXPECT_TRUE(fs::is_empty(dir.path / "locked"));
}

// Bytes in the files of `dir` other than the ones named: those of a file being written.
uintmax_t bytesInOtherFiles(const fs::path& dir, const std::set<std::string>& named) {
    uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (named.contains(entry.path().filename().string())) continue;
        const uintmax_t size = entry.file_size(error);
        if (!error) bytes += size;
    }
    return bytes;
}

// Starts a deep poster of `name` that takes many seconds on one thread, waits until rows
// reach the file it writes, sends the signal and returns the exit status and what the
// program said.
Outcome interruptedPoster(const TempDir& dir, int signal, const std::string& name = "deep.bmp") {
    return poster({"--size", "3000x3000", "--centre", "0.43059821276,-0.15730391281", "--amplification",
                   "460000000", "--threads", "1", name},
                  dir.path, {}, [&](pid_t child) {
                      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                      while (std::chrono::steady_clock::now() < deadline &&
                             bytesInOtherFiles(dir.path, {name}) <= 26)
                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      kill(child, signal);
                  });
}

// The names in `dir` that a user sees (the hidden ones left out).
std::set<std::string> visibleNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (!entry.path().filename().string().starts_with(".")) names.insert(entry.path().filename());
    return names;
}

// An interrupt stops the poster after its row and removes what it wrote; an earlier poster
// of the name stays byte for byte. A kill, which nothing can catch, leaves it too.
TEST(PosterCommand, InterruptStopsAfterTheRowAndRemovesTheFile) {
    const std::string earlier = "an earlier poster of that name";
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        TempDir dir;
        std::ofstream(dir.path / "deep.bmp") << earlier;
        const Outcome outcome = interruptedPoster(dir, signal);
        EXPECT_EQ(readFile(dir.path / "deep.bmp"), earlier) << strsignal(signal);
        if (signal == SIGKILL) {
            EXPECT_EQ(outcome.status, 128 + SIGKILL);
            EXPECT_EQ(visibleNames(dir.path), std::set<std::string>{"deep.bmp"});
            continue;
        }
        EXPECT_EQ(outcome.status, 1) << strsignal(signal) << outcome.err;
        EXPECT_NE(outcome.err.find("Poster \"deep.bmp\" stopped after "), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("of 3000 rows. The incomplete file was removed."), std::string::npos);
        EXPECT_EQ(testing::entriesIn(dir.path), 1u);
    }
}

// A poster into a pipe whose reader has gone is a write that fails.
TEST(PosterCommand, PipeWithoutReaderIsAFailedWrite) {
    TempDir dir;
    fs::create_symlink("/dev/stdout", dir.path / "out.bmp");
    const auto pipeWithoutReader = [] {
        int ends[2];
        if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], 1) < 0) return testing::kChildSetupFailed;
        std::signal(SIGPIPE, SIG_DFL);  // as a shell leaves it
        return 0;
    };
    const Outcome outcome = poster(with({"--size", "64x48", "out.bmp"}, kTypedView), dir.path, pipeWithoutReader);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("\"out.bmp\" could not be written: " + std::string(std::strerror(EPIPE)) + "."),
              std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("removed"), std::string::npos) << outcome.err;
}

// Two posters started on one name both end whole: the name holds the one renamed last,
// byte for byte as it is written alone.
TEST(PosterCommand, TwoPostersOnOneNameLeaveOneWholePoster) {
    TempDir dir;
    const std::vector<std::string> sizes{"1600x1200", "1200x900"};
    std::vector<std::string> alone;
    for (const std::string& size : sizes) {
        ASSERT_EQ(poster(with({"--size", size, "alone.bmp"}, kTypedView), dir.path).status, 0);
        alone.push_back(readFile(dir.path / "alone.bmp"));
    }
    std::vector<std::thread> runs;
    std::vector<Outcome> outcomes(sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k)
        runs.emplace_back([&, k] {
            outcomes[k] = poster(with({"--size", sizes[k], "--threads", "1", "p.bmp"}, kTypedView), dir.path);
        });
    for (std::thread& run : runs) run.join();
    for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string written = readFile(dir.path / "p.bmp");
    EXPECT_TRUE(written == alone[0] || written == alone[1]) << written.size() << " bytes";
    EXPECT_EQ(testing::entriesIn(dir.path), 2u);
}

// A poster through a symbolic link replaces the file the link names and leaves the link;
// a failed one leaves both as they were.
TEST(PosterCommand, LinkedTargetIsReplacedAndTheLinkKept) {
    TempDir dir;
    fs::create_directory(dir.path / "real");
    std::ofstream(dir.path / "real" / "p.bmp") << "earlier";
    fs::create_symlink("real/p.bmp", dir.path / "link.bmp");
    const auto limitedTo5kB = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{5000, 5000};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : testing::kChildSetupFailed;
    };
    const Outcome failed = poster(with({"--size", "64x48", "link.bmp"}, kTypedView), dir.path, limitedTo5kB);
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(failed.err.find(std::string(std::strerror(EFBIG)) + ". The incomplete file was removed."),
              std::string::npos) << failed.err;
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.bmp"));
    EXPECT_EQ(readFile(dir.path / "real" / "p.bmp"), "earlier");
    EXPECT_EQ(testing::entriesIn(dir.path / "real"), 1u);
    ASSERT_EQ(poster(with({"--size", "64x48", "link.bmp"}, kTypedView), dir.path).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.bmp"));
    EXPECT_EQ(fs::file_size(dir.path / "real" / "p.bmp"), 9242u);
    EXPECT_EQ(testing::entriesIn(dir.path / "real"), 1u);
}

}  // namespace
}  // namespace quorvane
