// Posters against the program's own saved pictures: a square poster of a view is the
// saved render of that view, byte for byte; the PNG and NPY posters hold the same pixels
// and counts; the checks before the first row refuse what cannot be written and touch
// nothing; a stopped or failed poster leaves no file.
#include <gtest/gtest.h>

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/colour_ramp.h"
#include "engine/state.h"
#include "export/poster_file.h"
#include "support/batch_child.h"
#include "support/files.h"
#include "support/png_reader.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::decodePng;
using testing::DecodedPng;
using testing::readFile;
using testing::Session;
using testing::TempDir;

PipelineOptions someWorkers() {
    PipelineOptions options;
    options.threads = 3;
    options.minPixelsForWorkers = 0;
    return options;
}

PosterOutcome poster(const std::string& path, const PosterView& view, int width, int height,
                     const std::atomic<bool>* stop = nullptr,
                     const std::function<void(int)>& rowDone = {}) {
    return writePoster({path, view, width, height, false, {}, {}}, someWorkers(), stop, rowDone);
}

// The one picture file a script saved in `dir`.
fs::path savedPicture(const TempDir& dir) {
    for (const auto& entry : fs::directory_iterator(dir.path))
        if (entry.path().extension() == ".BMP") return entry.path();
    return {};
}

struct SavedView {
    const char* name;
    std::string request;  // typed or clicked before Start, on an N x N display
    bool typed;           // a typed centre and amplification: the command line's view too
};

std::vector<SavedView> savedViews(int n) {
    const std::string x = std::to_string(0.7 * n), y = std::to_string(0.3 * n);
    const std::string x2 = std::to_string(0.6 * n), y2 = std::to_string(0.5 * n);
    return {
        {"start-up", "", false},
        {"clicked point", "type TAmpl 4\npress " + x + " " + y + "\n", false},
        {"two corners", "press " + y + " " + y + "\npress " + x2 + " " + y2 + "\n", false},
        {"typed", "type Txcenter 0.42\ntype Tycenter -0.92\ntype TAmpl 4\n", true},
        {"deep", "type Txcenter 0.43059821276\ntype Tycenter -0.15730391281\n"
                 "type TAmpl 460000000\n", true},
    };
}

TEST(PosterFile, SquarePosterIsTheSavedRenderOfItsView) {
    for (int n : {1, 2, 3, 5, 64, 203}) {
        for (const SavedView& view : savedViews(n)) {
            TempDir dir;
            Session session;
            session.run("type Tdirname " + dir.dir() + "\ntype Tsize " + std::to_string(n) +
                        "\n" + view.request + "click LFIO\nclick Command_Start\n");
            const std::string saved = readFile(savedPicture(dir));
            ASSERT_FALSE(saved.empty()) << view.name << " " << n << session.err.str();
            const ProgramState& state = session.state();
            const std::string path = dir.dir() + "poster.bmp";
            const PosterView entryView =
                posterViewOfEntry(state.ViewTable[entryIndex(state.picture)]);
            ASSERT_EQ(poster(path, entryView, n, n).status, PosterOutcome::Status::Written);
            EXPECT_TRUE(readFile(path) == saved) << view.name << " at " << n;
            if (!view.typed) continue;
            const PosterView typedView = posterViewOfCentre(state.xcenter, state.ycenter, state.curampl.value());
            ASSERT_EQ(poster(path, typedView, n, n).status, PosterOutcome::Status::Written);
            EXPECT_TRUE(readFile(path) == saved) << view.name << " typed, at " << n;
        }
    }
}

// A bitmap poster's pixels, top row first, as 0x00BBGGRR.
std::vector<uint32_t> bitmapPixels(const std::string& bytes, int width, int height, size_t offset) {
    const size_t rowBytes = 3 * static_cast<size_t>(width) + width % 4;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(bytes.data()) + offset +
                          (height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x)
            pixels.push_back(row[3 * x + 2] | row[3 * x + 1] << 8 | row[3 * x] << 16);
    }
    return pixels;
}

TEST(PosterFile, PngAndNpyHoldTheBitmapsPixelsAndCounts) {
    const PosterView view = posterViewOfCentre(-0.25, 0.5, 3);
    for (auto [w, h] : {std::pair{37, 23}, {23, 37}, {1, 9}}) {
        TempDir dir;
        const std::string bmp = dir.dir() + "p.bmp", png = dir.dir() + "p.PNG",
                          npy = dir.dir() + "p.npy";
        for (const std::string& path : {bmp, png, npy})
            ASSERT_EQ(poster(path, view, w, h).status, PosterOutcome::Status::Written) << path;
        const std::vector<uint32_t> expected = bitmapPixels(readFile(bmp), w, h, 26);

        const DecodedPng decoded = decodePng(png);
        EXPECT_TRUE(decoded.rgb8);
        EXPECT_EQ(decoded.width, w);
        EXPECT_EQ(decoded.height, h);
        EXPECT_EQ(decoded.pixels, expected);
        EXPECT_EQ(decoded.texts.at("Quorvane centre"), "-0.25,0.5");
        EXPECT_EQ(decoded.texts.at("Quorvane amplification"), "3");
        EXPECT_EQ(decoded.texts.at("Quorvane size"), std::to_string(w) + "x" + std::to_string(h));
        EXPECT_EQ(decoded.texts.at("Software").rfind("Quorvane ", 0), 0u);

        const std::string counts = readFile(npy);
        const std::string dict = "{'descr': '<i2', 'fortran_order': False, 'shape': (" +
                                 std::to_string(h) + ", " + std::to_string(w) + "), }";
        EXPECT_EQ(counts.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
        const size_t data = 10 + static_cast<uint8_t>(counts[8]) + 256 * static_cast<uint8_t>(counts[9]);
        EXPECT_EQ(data % 64, 0u);
        ASSERT_EQ(counts.size(), data + 2u * w * h);
        // The dictionary, blanks up to the data, and a newline just before it.
        EXPECT_EQ(counts.substr(10, dict.size()), dict);
        EXPECT_EQ(counts.substr(10 + dict.size(), data - 11 - dict.size()),
                  std::string(data - 11 - dict.size(), ' '));
        EXPECT_EQ(counts[data - 1], '\n');
        const ColourTable& colours = colourTable();
        for (int k = 0; k < w * h; ++k) {
            const int16_t count = static_cast<int16_t>(static_cast<uint8_t>(counts[data + 2 * k]) |
                                                       static_cast<uint8_t>(counts[data + 1 + 2 * k]) << 8);
            ASSERT_GE(count, 1);
            ASSERT_EQ(colours[count], expected[k]) << "pixel " << k;
        }
    }
}

// The rows are deflated a few at a time on the poster's threads: the file is the same
// whoever deflated which rows, and still the bitmap's pixels.
TEST(PosterFile, PngIsTheSameAtEveryThreadCount) {
    const PosterView view = posterViewOfCentre(-0.5, 0, 1.5);
    const int w = 300, h = 101;  // 7 groups of rows, the last one short
    TempDir dir;
    const std::string bmp = dir.dir() + "p.bmp";
    ASSERT_EQ(poster(bmp, view, w, h).status, PosterOutcome::Status::Written);
    std::string first;
    for (int threads : {0, 1, 6}) {
        PipelineOptions options;
        options.threads = threads;
        options.minPixelsForWorkers = 0;
        const std::string png = dir.dir() + "p" + std::to_string(threads) + ".png";
        ASSERT_EQ(writePoster({png, view, w, h, false, {}, {}}, options, nullptr, {}).status,
                  PosterOutcome::Status::Written);
        if (first.empty()) {
            first = readFile(png);
            EXPECT_EQ(decodePng(png).pixels, bitmapPixels(readFile(bmp), w, h, 26));
        } else {
            EXPECT_EQ(readFile(png), first) << threads << " threads";
        }
    }
}

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int b = 3; b >= 0; --b) value = value << 8 | static_cast<uint8_t>(bytes[at + b]);
    return value;
}

TEST(PosterFile, WideBitmapTakesTheInfoHeader) {
    TempDir dir;
    const std::string path = dir.dir() + "wide.BMP";
    // Past the largest side a signed 16-bit field holds.
    const int w = 32768, h = 2;
    ASSERT_EQ(poster(path, posterViewOfCentre(-0.5, 0, 1), w, h).status,
              PosterOutcome::Status::Written);
    const std::string bytes = readFile(path);
    const uint32_t rowBytes = 3 * w;
    ASSERT_EQ(bytes.size(), 54 + h * rowBytes);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(le32(bytes, 2), bytes.size());
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 14), 40u);
    EXPECT_EQ(le32(bytes, 18), static_cast<uint32_t>(w));
    EXPECT_EQ(le32(bytes, 22), static_cast<uint32_t>(h));
    EXPECT_EQ(le32(bytes, 26), 1u | 24u << 16);  // planes, bits per pixel
    EXPECT_EQ(le32(bytes, 30), 0u);
    EXPECT_EQ(le32(bytes, 34), h * rowBytes);
}

TEST(PosterFile, RefusalsBeforeTheFirstRowTouchNothing) {
    TempDir dir;
    const PosterView view = posterViewOfCentre(0, 0, 1);
    struct Case {
        std::string path;
        int width, height;
        PosterOutcome::Status status;
        std::string message;
    };
    const Case cases[] = {
        {dir.dir() + "p.jpg", 10, 10, PosterOutcome::Status::Refused, "must end in .bmp, .png or .npy"},
        {dir.dir() + "png", 10, 10, PosterOutcome::Status::Refused, "must end in .bmp"},
        {dir.dir() + "p.bmp", 0, 10, PosterOutcome::Status::Refused, "each side must be 1 to 1000000"},
        {dir.dir() + "p.bmp", 40000, 40000, PosterOutcome::Status::Refused, "more than the format's"},
        {dir.dir() + "p.npy", kMaxPosterSide, kMaxPosterSide, PosterOutcome::Status::Failed,
         "it needs 2000000000128 bytes and its file system has"},
        {dir.dir() + "no/such/p.png", 10, 10, PosterOutcome::Status::Failed,
         "could not be opened: " + std::string(std::strerror(ENOENT))},
        {"/proc/p.bmp", 10, 10, PosterOutcome::Status::Failed,
         "could not be opened: its folder \"/proc\" belongs to the system's proc file system, "
         "where no file can be created."},
    };
    for (const Case& c : cases) {
        const PosterOutcome outcome = poster(c.path, view, c.width, c.height);
        EXPECT_EQ(outcome.status, c.status) << c.path;
        if (c.width > 0) {
            EXPECT_NE(outcome.message.find("\"" + c.path + "\""), std::string::npos) << outcome.message;
        }
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
    // A file kept from before is not cut when the new one would not fit.
    std::ofstream(dir.dir() + "keep.npy") << "old";
    EXPECT_EQ(poster(dir.dir() + "keep.npy", view, kMaxPosterSide, kMaxPosterSide).status,
              PosterOutcome::Status::Failed);
    EXPECT_EQ(readFile(dir.path / "keep.npy"), "old");
}

// A deep BMP or PNG counts all its pixels once before its first row; the file is opened
// and its room checked before that, so that even a stop asked for at once shows a file
// that cannot be written as such.
TEST(PosterFile, DeepPosterOpensItsFileBeforeCounting) {
    TempDir dir;
    const std::atomic<bool> stopAtOnce{true};
    PosterRequest request{dir.dir() + "no/such/p.png", posterViewOfCentre(0.43, -0.15, 1e9), 500, 400,
                          true, "0.43", "-0.15"};
    const PosterOutcome missing = writePoster(request, someWorkers(), &stopAtOnce, {});
    EXPECT_EQ(missing.status, PosterOutcome::Status::Failed);
    EXPECT_NE(missing.message.find("could not be opened: " + std::string(std::strerror(ENOENT))),
              std::string::npos) << missing.message;
    request.path = dir.dir() + "p.bmp";
    EXPECT_EQ(writePoster(request, someWorkers(), &stopAtOnce, {}).status, PosterOutcome::Status::Stopped);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(PosterFile, FailedOrStoppedPosterLeavesNoFile) {
    TempDir dir;
    const PosterView view = posterViewOfCentre(0, 0, 1);
    std::atomic<bool> stop{false};
    const std::string path = dir.dir() + "stopped.png";
    const PosterOutcome stopped = poster(path, view, 300, 200, &stop, [&](int rows) {
        if (rows == 3) stop = true;
    });
    EXPECT_EQ(stopped.status, PosterOutcome::Status::Stopped);
    EXPECT_NE(stopped.message.find("stopped after 3 of 200 rows. The incomplete file was removed."),
              std::string::npos) << stopped.message;
    EXPECT_FALSE(fs::exists(path));
    // An earlier poster of the name stays as it was.
    std::ofstream(path) << "earlier";
    stop = false;
    EXPECT_EQ(poster(path, view, 300, 200, &stop, [&](int rows) { stop = rows == 3; }).status,
              PosterOutcome::Status::Stopped);
    EXPECT_EQ(readFile(path), "earlier");
    EXPECT_EQ(testing::entriesIn(dir.path), 1u);
    // A device is written to but never removed: it is not the program's file.
    const PosterOutcome full = poster("/dev/full", view, 64, 64);
    ASSERT_EQ(full.status, PosterOutcome::Status::Refused);  // no extension: no format
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", dir.path / "full.bmp");
    const PosterOutcome failed = poster(dir.dir() + "full.bmp", view, 64, 64);
    EXPECT_EQ(failed.status, PosterOutcome::Status::Failed);
    EXPECT_NE(failed.message.find(std::strerror(ENOSPC)), std::string::npos) << failed.message;
    EXPECT_TRUE(fs::exists("/dev/full"));
}

}  // namespace
}  // namespace quorvane
