#include "export/picture_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/surface.h"
#include "export/bitmap.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/word_writer.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::openDescriptors;

// Keeps what the writer says: where a picture was saved apart from everything else.
class FakeMessages : public MessageSink {
public:
    void message(const std::string& text) override {
        (text.rfind("Saved ", 0) == 0 ? saved : messages).push_back(text);
    }
    std::vector<std::string> messages;
    std::vector<std::string> saved;
};

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes [from, to) of a file, cut to what the file holds so a short file fails cleanly.
Bytes slice(const Bytes& bytes, size_t from, size_t to = SIZE_MAX) {
    to = std::min(to, bytes.size());
    return from < to ? Bytes(bytes.begin() + from, bytes.begin() + to) : Bytes{};
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

unsigned rgb(unsigned red, unsigned green, unsigned blue) { return red | green << 8 | blue << 16; }

// Pixel x of the row is red 3x+1, green 3x+2, blue 3x+3.
std::vector<unsigned> counting(int width) {
    std::vector<unsigned> colours;
    for (unsigned x = 0; x < static_cast<unsigned>(width); ++x)
        colours.push_back(rgb(3 * x + 1, 3 * x + 2, 3 * x + 3));
    return colours;
}

// Rows in plain stored form: blue, green, red per pixel, then the fill.
Bytes plainRows(const std::vector<std::vector<unsigned>>& rows) {
    Bytes bytes;
    for (const auto& row : rows) appendBitmapRow(bytes, row.data(), static_cast<int>(row.size()));
    return bytes;
}

Bytes headerOf(int width, int height) {
    const auto header = bitmapHeader(width, height);
    return Bytes(header.begin(), header.end());
}

class PictureFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.picture = 3;
        view.ampl = 4;
        view.xcenter = 2;
        view.ycenter = -1;
        target.directory = dir.string() + "/";
        target.fileName = "view";
        target.saving = true;
    }

    void size(float width, float height) {
        view.width = width;
        view.height = height;
    }
    // The file of the standard view (picture 3, amplification 4, centre (2, -1)).
    fs::path pathOf(const std::string& name, int width) const {
        return dir / (name + ".3." + std::to_string(width) + ".4.X2.Y-1.BMP");
    }
    // A whole render of the given rows (the bottom row first) into `name`.
    fs::path render(const std::string& name, const std::vector<std::vector<unsigned>>& rows) {
        target.fileName = name;
        const int width = static_cast<int>(rows.front().size());
        size(static_cast<float>(width), static_cast<float>(rows.size()));
        EXPECT_TRUE(file.BinaryFile_Init(target, view, panel));
        for (const auto& row : rows) file.appendRow(row.data(), width, panel);
        file.close(panel);
        return pathOf(name, width);
    }

    testing::TempDir scratch;
    fs::path dir = scratch.path;
    PictureTarget target;
    PictureView view;
    FakeMessages panel;
    PictureFile file;
};

TEST_F(PictureFileTest, HeaderOfSmallPicture) {
    const fs::path path = render("view", {counting(3), counting(3)});
    const Bytes stored = testing::readBytes(path);
    EXPECT_EQ(stored.size(), 50u);
    EXPECT_EQ(slice(stored, 0, 26),
              (Bytes{0x42, 0x4D, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x00, 0x00,
                     0x00, 0x0C, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01, 0x00, 0x18, 0x00}));
    EXPECT_TRUE(panel.messages.empty());
    EXPECT_EQ(panel.saved, (std::vector<std::string>{"Saved \"" + path.string() +
                                                     "\": the whole picture, 3 x 2 pixels."}));
}

TEST_F(PictureFileTest, FullSizePictureHasTheSizeOfItsHeader) {
    const std::vector<std::vector<unsigned>> rows(500, std::vector<unsigned>(500, rgb(9, 8, 7)));
    const Bytes stored = testing::readBytes(render("view", rows));
    EXPECT_EQ(stored.size(), 750026u);
    EXPECT_EQ(slice(stored, 2, 6), (Bytes{0xCA, 0x71, 0x0B, 0x00}));
}

struct RowLayout {
    std::string name;
    std::vector<unsigned> row;
    Bytes stored;
};

void PrintTo(const RowLayout& c, std::ostream* out) { *out << c.name; }

std::vector<RowLayout> rowLayouts() {
    return {
        {"width_1", counting(1), {3, 2, 1, 0}},
        {"width_2", counting(2), {3, 2, 1, 6, 5, 4, 0, 0}},
        {"width_3", counting(3), {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}},
        {"width_4", counting(4), {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        {"width_5", counting(5), {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 0}},
        {"white_width_1", {rgb(255, 255, 255)}, {0xFF, 0xFF, 0xFF, 0}},
        {"white_width_2", {rgb(255, 255, 255), rgb(255, 255, 255)}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
    };
}

// Each row layout is a test of its own, named by its width.
class PictureFileRowLayout : public PictureFileTest, public ::testing::WithParamInterface<RowLayout> {};

TEST_P(PictureFileRowLayout, IsStoredAsDefined) {
    const RowLayout& c = GetParam();
    // Two rows: a byte left waiting by the first would shift the second.
    const Bytes stored = testing::readBytes(render("row", {c.row, c.row}));
    EXPECT_EQ(slice(stored, 26), concat({c.stored, c.stored}));
}

INSTANTIATE_TEST_SUITE_P(RowLayouts, PictureFileRowLayout, ::testing::ValuesIn(rowLayouts()),
                         [](const ::testing::TestParamInfo<RowLayout>& info) { return info.param.name; });

TEST_F(PictureFileTest, WordByWordWriterGivesTheSameBytesAsWholeRows) {
    for (int width : {5, 6, 7, 8}) {
        SCOPED_TRACE("width " + std::to_string(width));
        std::vector<std::vector<unsigned>> rows(3);
        uint32_t seed = 12345u + static_cast<uint32_t>(width);
        Bytes words;
        testing::WordWriter oracle(width, testing::AppendWords{&words});
        for (auto& row : rows) {
            for (int x = 0; x < width; ++x) {
                unsigned channels[3];
                std::array<double, 3> rgbval{};
                for (int slot = 0; slot < 3; ++slot) {
                    seed = seed * 1103515245u + 12345u;
                    channels[slot] = (seed >> 16) & 0xFF;
                    // Halves go to the even neighbour: only an even value has them.
                    rgbval[slot] = channels[slot] + (channels[slot] % 2 ? -0.25 : 0.5);
                }
                row.push_back(rgb(channels[0], channels[1], channels[2]));
                oracle.BinaryFile(rgbval, x == width - 1);
            }
        }
        const Bytes byWords = concat({headerOf(width, 3), words});
        EXPECT_EQ(byWords, concat({headerOf(width, 3), plainRows(rows)}));
        EXPECT_EQ(testing::readBytes(render("rows", rows)), byWords);
    }
}

TEST_F(PictureFileTest, PathComposition) {
    struct Case {
        std::string directory, name, path;
    };
    const std::string root = dir.string();
    const Case cases[] = {
        {root + "/pics/", "view", root + "/pics/view.3.500.4.X2.Y-1.BMP"},
        {"  " + root + "/my pics/", "  a b ", root + "/my pics/a b .3.500.4.X2.Y-1.BMP"},
    };
    fs::create_directory(dir / "pics");
    fs::create_directory(dir / "my pics");
    size(500, 500);
    for (const Case& c : cases) {
        target.directory = c.directory;
        target.fileName = c.name;
        EXPECT_EQ(pictureFilePath(target, view), c.path);
        EXPECT_TRUE(file.BinaryFile_Init(target, view, panel));
        file.close(panel);
        EXPECT_EQ(fs::file_size(c.path), 26u);
    }
}

TEST_F(PictureFileTest, SwitchOnNoTouchesNoFile) {
    const fs::path existing = pathOf("view", 7);
    writeFile(existing, {1, 2, 3});
    target.saving = false;
    size(7, 9);
    EXPECT_FALSE(file.BinaryFile_Init(target, view, panel));
    EXPECT_EQ(testing::readBytes(existing), (Bytes{1, 2, 3}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    EXPECT_TRUE(panel.messages.empty());
}

TEST_F(PictureFileTest, EmptyOrBlankTextsWriteNothing) {
    // An empty path would name a file in the working directory: watch an empty one.
    const fs::path workingDirectory = fs::current_path();
    fs::current_path(dir);
    size(500, 500);
    for (const std::string blank : {"", "   "}) {
        target.directory = blank;
        target.fileName = blank;
        EXPECT_EQ(pictureFilePath(target, view), "");
        EXPECT_FALSE(file.BinaryFile_Init(target, view, panel));
        EXPECT_FALSE(file.isOpen());
    }
    file.close(panel);
    fs::current_path(workingDirectory);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(panel.messages.empty());
}

TEST_F(PictureFileTest, RowsLaidOutAheadAreStoredByteForByteAsPlainRows) {
    // Every width modulo 4 (each leaves a different fill), colours with a top byte set,
    // laid out over memory that held other bytes.
    for (int width = 1; width <= 6; ++width) {
        SCOPED_TRACE(width);
        std::vector<unsigned> row = counting(width);
        Bytes expected;
        for (unsigned colour : row) {
            expected.push_back(static_cast<uint8_t>(colour >> 16));
            expected.push_back(static_cast<uint8_t>(colour >> 8));
            expected.push_back(static_cast<uint8_t>(colour));
        }
        expected.resize(expected.size() + width % 4, 0);
        for (unsigned& colour : row) colour |= 0xFF000000u;
        ASSERT_EQ(file.rowBytes(width), expected.size());
        Bytes laidOut(expected.size() + 4, 0xAA);
        file.layOutRow(row.data(), width, laidOut.data());
        EXPECT_EQ(slice(laidOut, expected.size()), Bytes(4, 0xAA)) << "nothing past the row";
        laidOut.resize(expected.size());
        EXPECT_EQ(laidOut, expected);

        target.fileName = "ahead";
        size(static_cast<float>(width), 3);
        ASSERT_TRUE(file.BinaryFile_Init(target, view, panel));
        file.appendRow(row.data(), width, panel);
        file.appendLaidOutRow(laidOut.data(), width, panel);
        file.close(panel);
        EXPECT_EQ(testing::readBytes(pathOf("ahead", width)),
                  concat({headerOf(width, 3), expected, expected}));
    }
    // Rows of several batches, stopped between two: every row appended is in the file.
    const int width = 2000;
    const std::vector<unsigned> row = counting(width);
    Bytes laidOut(file.rowBytes(width));
    file.layOutRow(row.data(), width, laidOut.data());
    target.fileName = "batches";
    size(width, 50);
    ASSERT_TRUE(file.BinaryFile_Init(target, view, panel));
    for (int y = 0; y < 37; ++y) file.appendLaidOutRow(laidOut.data(), width, panel);
    file.close(panel);
    std::vector<std::vector<unsigned>> rows(37, row);
    EXPECT_EQ(testing::readBytes(pathOf("batches", width)), concat({headerOf(width, 50), plainRows(rows)}));
    EXPECT_EQ(panel.saved.back(), "Saved \"" + pathOf("batches", width).string() +
                                      "\": stopped after 37 of 50 rows.");
}

TEST_F(PictureFileTest, StoppedRenderKeepsHeaderAndFinishedRows) {
    size(5, 4);
    ASSERT_TRUE(file.BinaryFile_Init(target, view, panel));
    const auto row = counting(5);
    file.appendRow(row.data(), 5, panel);
    file.appendRow(row.data(), 5, panel);
    file.close(panel);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(panel.saved, (std::vector<std::string>{"Saved \"" + pathOf("view", 5).string() +
                                                     "\": stopped after 2 of 4 rows."}));
    // The header still gives the full picture: 4 rows of 16 bytes.
    EXPECT_EQ(testing::readBytes(pathOf("view", 5)), concat({headerOf(5, 4), plainRows({row, row})}));
    EXPECT_EQ(headerOf(5, 4)[2], 90);
}

TEST_F(PictureFileTest, ReplacesALongerFileWhole) {
    writeFile(pathOf("view", 3), Bytes(1000, 0xAA));
    EXPECT_EQ(testing::readBytes(render("view", {counting(3), counting(3)})),
              concat({headerOf(3, 2), plainRows({counting(3), counting(3)})}));
}

// While a render writes over an earlier, longer file, the file on disk is no bitmap: its
// signature goes in only once it is cut to the new rows, so a program killed meanwhile
// leaves no new head on the earlier picture's tail for a reader to take as whole.
TEST_F(PictureFileTest, IsNoBitmapUntilItIsCutToItsRows) {
    const auto row = counting(5);
    writeFile(pathOf("view", 5), Bytes(1000, 'B'));
    size(5, 4);
    PictureFile rendering;
    ASSERT_TRUE(rendering.BinaryFile_Init(target, view, panel));
    rendering.appendRow(row.data(), 5, panel);
    const Bytes during = testing::readBytes(pathOf("view", 5));
    ASSERT_GE(during.size(), 2u);
    EXPECT_EQ(during[0], 0);
    EXPECT_EQ(during[1], 0);
    rendering.close(panel);
    EXPECT_EQ(testing::readBytes(pathOf("view", 5)), concat({headerOf(5, 4), plainRows({row})}));
}

// The earlier file is written over in place: whichever way the render ends with its rows,
// none of the earlier bytes stays behind them.
TEST_F(PictureFileTest, StoppedRenderLeavesNothingOfALongerEarlierFile) {
    const auto row = counting(5);
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "the program ends during the render" : "stopped after 2 rows");
        writeFile(pathOf("view", 5), Bytes(1000, 0xAA));
        size(5, 4);
        {
            PictureFile rendering;
            ASSERT_TRUE(rendering.BinaryFile_Init(target, view, panel));
            rendering.appendRow(row.data(), 5, panel);
            rendering.appendRow(row.data(), 5, panel);
            if (!programEnds) rendering.close(panel);
        }
        EXPECT_EQ(testing::readBytes(pathOf("view", 5)), concat({headerOf(5, 4), plainRows({row, row})}));
    }
    EXPECT_TRUE(panel.messages.empty());
}

TEST_F(PictureFileTest, UnopenableFileIsReportedAndTheRenderGoesOnUnsaved) {
    fs::create_directory(pathOf("view", 3));  // a directory where the file should go
    struct Case {
        std::string directory;
        fs::path path;
        int reason;
    };
    const Case cases[] = {
        {dir.string() + "/absent/", dir / "absent/view.3.3.4.X2.Y-1.BMP", ENOENT},
        {dir.string() + "/", pathOf("view", 3), EISDIR},
    };
    size(3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        panel.messages.clear();
        target.directory = c.directory;
        EXPECT_FALSE(file.BinaryFile_Init(target, view, panel));
        EXPECT_FALSE(file.isOpen());
        ASSERT_EQ(panel.messages.size(), 1u);
        EXPECT_NE(panel.messages[0].find(c.path.string()), std::string::npos) << panel.messages[0];
        EXPECT_NE(panel.messages[0].find(std::strerror(c.reason)), std::string::npos) << panel.messages[0];
    }
    EXPECT_FALSE(fs::exists(dir / "absent"));
    EXPECT_TRUE(fs::is_directory(pathOf("view", 3)));
}

TEST_F(PictureFileTest, NestedRenderLeavesTheOpenFileAlone) {
    const std::vector<std::vector<unsigned>> rows = {counting(4), counting(4), {0, 0, 0, 0}};
    target.fileName = "outer";
    size(4, 3);
    ASSERT_TRUE(file.BinaryFile_Init(target, view, panel));
    file.appendRow(rows[0].data(), 4, panel);

    // A render started from the event pump, on a display of another size.
    target.fileName = "inner";
    size(6, 6);
    EXPECT_FALSE(file.BinaryFile_Init(target, view, panel));
    ASSERT_EQ(panel.messages.size(), 1u);
    EXPECT_NE(panel.messages[0].find(pathOf("inner", 6).string()), std::string::npos);
    EXPECT_NE(panel.messages[0].find("another render"), std::string::npos);
    EXPECT_FALSE(fs::exists(pathOf("inner", 6)));

    file.appendRow(rows[1].data(), 4, panel);
    file.appendRow(rows[2].data(), 4, panel);
    file.close(panel);
    EXPECT_EQ(testing::readBytes(pathOf("outer", 4)), concat({headerOf(4, 3), plainRows(rows)}));
    EXPECT_EQ(panel.messages.size(), 1u);
}

// Runs in a child process, so that the file size limit stays there.
void limitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Exits with 0 when the write that crossed the limit was reported once and the incomplete
// file removed: with `linked`, the file a link of the picture's name leads to, the link kept.
[[noreturn]] void renderUnderFileLimit(const fs::path& dir, bool linked) {
    const std::string path = dir.string() + "/limited.0.4.0.X0.Y0.BMP";
    const fs::path linkedFile = dir / "elsewhere.bmp";
    if (linked) fs::create_symlink(linkedFile, path);
    limitFileSize(26 + 3 * 12 + 5);  // the header, three rows of 12 bytes, part of a fourth
    FakeMessages panel;
    const PictureTarget target{dir.string() + "/", "limited", true};
    PictureView view;
    view.width = 4;
    view.height = 5;
    bool opened;
    int failedRow = -1;
    {
        PictureFile file;
        opened = file.BinaryFile_Init(target, view, panel);
        const auto row = counting(4);
        for (int y = 0; y < 5; ++y) {
            file.appendRow(row.data(), 4, panel);
            if (failedRow < 0 && !panel.messages.empty()) failedRow = y;
        }
        file.close(panel);
    }
    // The fourth row's write is cut short: the failure shows at that row, not later.
    const bool reported = failedRow == 3 && panel.messages.size() == 1 && panel.saved.empty() &&
                          panel.messages[0].find(path) != std::string::npos &&
                          panel.messages[0].find(std::strerror(EFBIG)) != std::string::npos;
    const bool removed = linked ? fs::is_symlink(path) && !fs::exists(linkedFile) : !fs::exists(path);
    if (opened && reported && removed) std::exit(0);
    std::fprintf(stderr, "opened %d, failed at row %d, removed %d, messages:\n", opened,
                 failedRow, removed ? 1 : 0);
    for (const auto& text : panel.messages) std::fprintf(stderr, "%s\n", text.c_str());
    std::exit(1);
}

TEST_F(PictureFileTest, FailedWriteIsReportedOnceAndTheFileRemoved) {
    EXPECT_EXIT(renderUnderFileLimit(dir, false), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(dir / "limited.0.4.0.X0.Y0.BMP"));
    fs::remove_all(dir);
    fs::create_directory(dir);
    EXPECT_EXIT(renderUnderFileLimit(dir, true), ::testing::ExitedWithCode(0), "");
}

// Exits with 0 when a snapshot cut short by the limit left the earlier snapshot its name
// leads to as it was, and the link.
[[noreturn]] void snapshotUnderFileLimit(const fs::path& dir) {
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "shot.bmp") << "earlier";
    fs::create_symlink("real/shot.bmp", dir / "shot.bmp");
    Surface surface;
    surface.setScale(10, 10);
    limitFileSize(100);
    const std::string error = writeBitmap(surface, (dir / "shot.bmp").string());
    const bool kept = fs::is_symlink(dir / "shot.bmp") &&
                      testing::readFile(dir / "real" / "shot.bmp") == "earlier" &&
                      testing::entriesIn(dir / "real") == 1;
    const bool said = error.find(std::string(std::strerror(EFBIG)) + "; the incomplete file was removed") !=
                      std::string::npos;
    if (kept && said) std::exit(0);
    std::fprintf(stderr, "kept %d: %s\n", kept ? 1 : 0, error.c_str());
    std::exit(1);
}

TEST_F(PictureFileTest, FailedSnapshotKeepsTheEarlierOne) {
    EXPECT_EXIT(snapshotUnderFileLimit(dir), ::testing::ExitedWithCode(0), "");
}

TEST_F(PictureFileTest, LeavesNoDescriptorOpen) {
    const size_t before = openDescriptors();
    size(3, 2);
    {
        PictureFile unclosed;  // the program ending during a render
        ASSERT_TRUE(unclosed.BinaryFile_Init(target, view, panel));
        const auto row = counting(3);
        unclosed.appendRow(row.data(), 3, panel);
        EXPECT_FALSE(unclosed.BinaryFile_Init(target, view, panel));  // a nested render
    }
    EXPECT_EQ(testing::readBytes(pathOf("view", 3)), concat({headerOf(3, 2), plainRows({counting(3)})}));
    target.directory = dir.string() + "/absent/";
    EXPECT_FALSE(file.BinaryFile_Init(target, view, panel));
    EXPECT_NE(writeBitmap(Surface{}, dir.string() + "/absent/x.bmp"), "");
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(PictureFileTest, SnapshotOfASurfaceMatchesARenderedFile) {
    Surface surface;
    surface.setScale(3, 2);
    const std::vector<unsigned> top = {rgb(1, 2, 3), rgb(255, 0, 128), rgb(7, 8, 9)};
    const std::vector<unsigned> bottom = {rgb(10, 20, 30), rgb(0, 0, 0), rgb(255, 255, 255)};
    for (int x = 0; x < 3; ++x) {
        surface.PSet(static_cast<float>(x), 0, top[x]);
        surface.PSet(static_cast<float>(x), 1, bottom[x]);
    }
    const std::string snapshot = (dir / "snapshot.bmp").string();
    EXPECT_EQ(writeBitmap(surface, snapshot), "");
    EXPECT_EQ(testing::readBytes(snapshot), testing::readBytes(render("view", {bottom, top})));
}

TEST_F(PictureFileTest, SnapshotErrorsNameThePathAndTheReason) {
    Surface surface;
    surface.setScale(3, 2);
    const std::string missing = dir.string() + "/absent/snapshot.bmp";
    const std::string error = writeBitmap(surface, missing);
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
    const std::string empty = (dir / "empty.bmp").string();
    EXPECT_NE(writeBitmap(Surface{}, empty).find(empty), std::string::npos);
    EXPECT_FALSE(fs::exists(empty));
}

}  // namespace
}  // namespace quorvane
