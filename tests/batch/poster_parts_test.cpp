// Posters made in parts by separate quorvane-batch processes and joined: the joined file
// is the one-process poster byte for byte in every format and precision; a part that is
// missing, doubled, of another poster, of another version or damaged is refused by name
// and nothing is written; the part command lines that cannot be split are refused.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "support/batch_child.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::readFile;
using testing::TempDir;

// Runs the batch program as a child process in `dir`. The tests pass bare file names and then look
// for the results under `dir`, so each command reads and writes there.
Outcome batch(const std::vector<std::string>& args, const fs::path& dir) {
    return testing::runChild(testing::batchProgramPath(), args, dir);
}

std::vector<std::string> posterArgs(const std::string& precision, const std::string& centre,
                                    std::vector<std::string> more) {
    // The order is relied on: the thread count is element 10, which a test overwrites by index.
    // `more` therefore goes after the fixed options, and a new option put ahead of `--threads`
    // would shift that index.
    std::vector<std::string> args{"poster", "--size", "150x100", "--centre", centre,
                                  "--amplification", "1.5", "--precision", precision, "--threads", "2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Must spell part names as the program does, since the tests open, copy and delete parts by it:
// `part("p.png", 2, 4)` is `p.png.part-2-of-4`. k counts from 1.
std::string part(const std::string& file, int k, int n) {
    return file + ".part-" + std::to_string(k) + "-of-" + std::to_string(n);
}

// Makes the n parts of FILE, each by a process of its own, the last part first.
void makeParts(const fs::path& dir, const std::string& file, int n,
               const std::string& precision = "double", const std::string& centre = "-0.5,0.1") {
    for (int k = n; k >= 1; --k) {
        const Outcome made = batch(posterArgs(precision, centre, {"--part", std::to_string(k) + "/" +
                                                                      std::to_string(n), file}), dir);
        // ASSERT_* returns from the enclosing function, so this helper has to return void.
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_NE(made.err.find("Part \"" + part(file, k, n) + "\" written"), std::string::npos) << made.err;
    }
}

// For each precision and format, one process makes the whole poster and seven others its parts.
// Both ways of calling `join` must then give the whole poster's bytes.
TEST(PosterParts, SevenPartsJoinToTheOneProcessPosterInEveryFormatAndPrecision) {
    for (const char* precision : {"double", "deep"}) {
        for (const char* extension : {".bmp", ".png", ".npy"}) {
            SCOPED_TRACE(std::string(precision) + " " + extension);
            TempDir dir;
            // Two names with one extension, so the one-process poster and the joined one lie side
            // by side in the same format.
            const std::string whole = std::string("whole") + extension, joined = std::string("p") + extension;
            ASSERT_EQ(batch(posterArgs(precision, "-0.5,0.1", {whole}), dir.path).status, 0);
            // Seven is the largest split a 100-row poster allows: 6 units of 16 rows and a last
            // one of 4.
            makeParts(dir.path, joined, 7, precision);
            // A part made again, on another number of threads, is the same bytes.
            const std::string made = readFile(dir.path / part(joined, 4, 7));
            // Writes over part 4 in place, which is why its earlier bytes were read first. The
            // joins below then use the remade part.
            std::vector<std::string> again = posterArgs(precision, "-0.5,0.1", {"--part", "4/7", joined});
            again[10] = "0";  // --threads 0
            ASSERT_EQ(batch(again, dir.path).status, 0);
            EXPECT_EQ(readFile(dir.path / part(joined, 4, 7)), made);
            // Given the poster's name alone, `join` finds the parts beside it by their names.
            const Outcome join = batch({"join", joined}, dir.path);
            ASSERT_EQ(join.status, 0) << join.err;
            EXPECT_NE(join.err.find("joined from 7 parts"), std::string::npos) << join.err;
            EXPECT_EQ(readFile(dir.path / joined), readFile(dir.path / whole));
            // The parts named one by one, in any order, join the same.
            fs::remove(dir.path / joined);
            // The poster's name is not given here and has to come from the parts' names. The parts
            // must also have outlasted the first join, as this one reads them again.
            std::vector<std::string> named{"join"};
            for (int k : {4, 1, 7, 2, 6, 3, 5}) named.push_back(part(joined, k, 7));
            ASSERT_EQ(batch(named, dir.path).status, 0);
            EXPECT_EQ(readFile(dir.path / joined), readFile(dir.path / whole));
        }
    }
}

// Rewrites a line of a part's description, with a checksum that matches again: a part as
// another version of the program would have written it.
void rewriteLine(const fs::path& path, const std::string& from, const std::string& to) {
    std::string bytes = readFile(path);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
    constexpr size_t kTrailer = 36, kCrcAt = 16;
    // Measured after the replacement, which may change the length. The checksum covers all bytes
    // ahead of the 36-byte trailer, so the trailer itself stays out of it.
    const size_t checked = bytes.size() - kTrailer;
    const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), checked));
    // Stores the checksum low byte first, whatever the machine's byte order: 0x11223344 becomes 44
    // 33 22 11.
    for (int b = 0; b < 4; ++b) bytes[checked + kCrcAt + b] = static_cast<char>(crc >> (8 * b));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// `fromEnd` counts from 1, the last byte, and must not exceed the file's size. XOR with a nonzero
// mask is sure to change the byte. At 100 the flip lands 64 bytes ahead of the 36-byte trailer, so
// the stored checksum stays whole and no longer matches.
void flipByte(const fs::path& path, size_t fromEnd) {
    std::string bytes = readFile(path);
    bytes[bytes.size() - fromEnd] ^= 0x20;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(PosterParts, JoinRefusesPartsThatAreNotTheWholePosterByName) {
    TempDir made;
    makeParts(made.path, "p.png", 4);
    makeParts(made.path, "p.png", 3);  // another split of the same poster
    fs::create_directory(made.path / "other");
    // Only the centre differs, so these parts bear the same names as the first set and can be told
    // apart only by what they hold.
    makeParts(made.path / "other", "p.png", 4, "double", "-0.5,0.2");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        std::vector<std::string> join;
        std::string message;
    };
    // The `spoil` functions hold these names and `made` by reference, so all of them must outlive
    // the loop over the cases.
    const std::string p2 = part("p.png", 2, 4), p3 = part("p.png", 3, 4);
    const Case cases[] = {
        {"missing", [&](const fs::path& d) { fs::remove(d / p3); }, {"p.png"},
         "part 3 of 4 (\"p.png.part-3-of-4\") is missing"},
        {"a copy under another part's name",
         [&](const fs::path& d) { fs::copy_file(d / part("p.png", 1, 4), d / p2, fs::copy_options::overwrite_existing); },
         {"p.png"}, "part \"p.png.part-2-of-4\" holds part 1 of 4, not the part its name says"},
        {"named twice", {}, {part("p.png", 1, 4), part("p.png", 1, 4), p2, p3, part("p.png", 4, 4)},
         "parts \"p.png.part-1-of-4\" and \"p.png.part-1-of-4\" are both part 1 of 4"},
        {"of another view",
         [&](const fs::path& d) { fs::copy_file(made.path / "other" / p3, d / p3, fs::copy_options::overwrite_existing); },
         {"p.png"}, "part \"p.png.part-3-of-4\" is not of the same poster as"},
        {"of another split beside", [&](const fs::path& d) { fs::copy_file(made.path / part("p.png", 1, 3), d / part("p.png", 1, 3)); },
         {"p.png"}, "parts of two splits are there: \"p.png.part-1-of-3\" is one of 3 parts, \"p.png.part-1-of-4\" one of 4"},
        {"a byte changed in its rows", [&](const fs::path& d) { flipByte(d / p2, 100); }, {"p.png"},
         "part \"p.png.part-2-of-4\" is damaged: its checksum does not match its bytes"},
        {"cut short", [&](const fs::path& d) { fs::resize_file(d / p3, fs::file_size(d / p3) - 10); }, {"p.png"},
         "part \"p.png.part-3-of-4\" is damaged: it is incomplete"},
        {"of another version", [&](const fs::path& d) { rewriteLine(d / p2, "\nversion ", "\nversion 0.0.0-"); },
         {"p.png"}, "part \"p.png.part-2-of-4\" was made by Quorvane 0.0.0-"},
        {"not a part", [&](const fs::path& d) { std::ofstream(d / p2, std::ios::trunc) << "hello\n\n"; }, {"p.png"},
         "part \"p.png.part-2-of-4\" is damaged: it is not a poster part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Each case spoils its own copies, so the parts are computed once and no case sees
        // another's damage.
        for (int k = 1; k <= 4; ++k) fs::copy_file(made.path / part("p.png", k, 4), dir.path / part("p.png", k, 4));
        std::ofstream(dir.path / "p.png") << "an earlier poster";
        // The "named twice" case leaves `spoil` empty, as its fault lies in the arguments; calling
        // an empty std::function would throw.
        if (c.spoil) c.spoil(dir.path);
        std::vector<std::string> args{"join"};
        args.insert(args.end(), c.join.begin(), c.join.end());
        const Outcome join = batch(args, dir.path);
        // Status 1 is for parts that do not make a poster; a command line refused as such ends
        // with 2, as the next test expects.
        EXPECT_EQ(join.status, 1);
        EXPECT_NE(join.err.find("Poster \"p.png\" not joined: " + c.message), std::string::npos) << join.err;
        // The earlier file under the poster's name must survive a refused join unchanged.
        EXPECT_EQ(readFile(dir.path / "p.png"), "an earlier poster");
    }
    TempDir empty;
    const Outcome none = batch({"join", "p.png"}, empty.path);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no parts of it were found"), std::string::npos) << none.err;
    EXPECT_FALSE(fs::exists(empty.path / "p.png"));
}

TEST(PosterParts, PartsThatCannotBeSplitSoAreRefused) {
    TempDir dir;
    // K runs from 1 to N, so 0/4 and 5/4 fall just outside on either side. 1/8 is well formed but
    // asks for more parts than the poster has units: 100 / 16 rounds up to 7.
    const std::pair<std::string, std::string> cases[] = {
        {"0/4", "--part \"0/4\" refused: give it as K/N"},
        {"5/4", "--part \"5/4\" refused"},
        {"3", "--part \"3\" refused"},
        {"1/-2", "--part \"1/-2\" refused"},
        // 100 rows of 150 pixels are 7 units of 16 rows.
        {"1/8", "splits into at most 7 parts"},
    };
    for (const auto& [value, message] : cases) {
        const Outcome outcome = batch(posterArgs("double", "-0.5,0.1", {"--part", value, "p.bmp"}), dir.path);
        EXPECT_EQ(outcome.status, 2) << value;
        EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
    }
    // A poster's name and a part's name cannot be mixed in one `join`. Neither file exists here,
    // yet the status is 2, not the 1 of missing parts.
    const Outcome named = batch({"join", "p.bmp", part("p.bmp", 1, 2)}, dir.path);
    EXPECT_EQ(named.status, 2);
    // Checked once at the end, it covers every command above: none may leave even an empty file.
    EXPECT_EQ(testing::entriesIn(dir.path), 0u);
}

}  // namespace
}  // namespace quorvane
