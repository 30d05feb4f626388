// Requests for memory that cannot be had, made to fail on purpose inside the program: while
// a ceiling is set, every allocation larger than it throws std::bad_alloc, as it would with
// the memory used up. A size whose surface fails is refused and the display keeps its size
// and picture; a render whose row buffers fail is refused before it draws or changes
// anything; a snapshot whose rows fail writes nothing. Afterwards everything works again.
//
// The program's own allocation is replaced for this test executable alone. Under
// AddressSanitizer, which brings its own, the tests are skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/memory_limit.h"
#include "support/temp_dir.h"
#include "ui/platform.h"
#include "ui/program.h"
#include "export/bitmap.h"

namespace {

std::atomic<size_t> gCeiling{std::numeric_limits<size_t>::max()};

}  // namespace

#ifndef QUORVANE_TESTS_UNDER_ASAN
// The library's other forms (arrays, no-throw) come here too; its delete is free().
void* operator new(std::size_t size) {
    if (size > gCeiling.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
#endif

namespace quorvane {
namespace {

// Allocations above `bytes` fail while it lives.
struct Ceiling {
    explicit Ceiling(size_t bytes) { gCeiling = bytes; }
    ~Ceiling() { gCeiling = std::numeric_limits<size_t>::max(); }
};

// A headless platform that keeps the messages.
struct Quiet final : Platform {
    std::vector<std::string> messages;
    void windowChanged(Window) override {}
    void textChanged(Box) override {}
    void captionChanged(Caption) override {}
    void pumpEvents(PumpPoint) override {}
    float secondsSinceMidnight() override { return 0; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void endProgram() override {}
};

struct Loaded {
    Quiet platform;
    Program program{platform, PipelineOptions{2, SimdPath::Scalar}};
    Loaded() { program.Form_Load(); }
    std::vector<uint32_t> pixels() const {
        const Surface& s = program.surface();
        return {s.pixels(), s.pixels() + static_cast<size_t>(s.width()) * s.height()};
    }
    std::string lastMessage() const {
        return platform.messages.empty() ? std::string() : platform.messages.back();
    }
};

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::kAddressSpaceLimitsWork) GTEST_SKIP() << "allocation is AddressSanitizer's";
    }
};

TEST_F(AllocationFailure, ASizeWhoseSurfaceCannotBeHadKeepsTheDisplay) {
    Loaded loaded;
    Program& program = loaded.program;
    program.typeText(Box::Tsize, "300");
    program.Command_Start_Click();
    const std::vector<uint32_t> picture = loaded.pixels();
    {
        const Ceiling ceiling(64 * testing::kMiB);
        program.typeText(Box::Tsize, "16384");
    }
    EXPECT_EQ(loaded.lastMessage(),
              "Size 16384 refused: the memory for a picture of 16384 x 16384 pixels could not "
              "be had; the display keeps 300 x 300.");
    EXPECT_EQ(program.surface().width(), 300);
    EXPECT_EQ(program.surface().ScaleWidth(), 300);
    EXPECT_EQ(program.state().xmax, 300);
    EXPECT_EQ(program.window(Window::Form2).Width, 120 + 15 * 300);
    EXPECT_TRUE(loaded.pixels() == picture);
    program.typeText(Box::Tsize, "250");
    EXPECT_EQ(program.surface().width(), 250);
}

TEST_F(AllocationFailure, ARenderWhoseRowsCannotBeHadIsRefusedBeforeItDraws) {
    // 400 columns: 800 bytes of counts on the drawing thread, 1600 of colours, 1200 for
    // the file's row and 9 or more rows of counts in the ring. Each ceiling fails one of them.
    for (const size_t bytes : {size_t{700}, size_t{1500}, size_t{4000}}) {
        SCOPED_TRACE(bytes);
        testing::TempDir dir;
        Loaded loaded;
        Program& program = loaded.program;
        program.typeText(Box::Tsize, "400");
        program.typeText(Box::Tdirname, dir.dir());
        program.LFIO_Click();
        program.Command_Start_Click();
        const std::vector<uint32_t> picture = loaded.pixels();
        program.Form_MouseDown(1, 0, 100, 100);
        program.typeText(Box::TAmpl, "4");
        const std::size_t files = std::distance(std::filesystem::directory_iterator(dir.path), {});
        {
            const Ceiling ceiling(bytes);
            program.Command_Start_Click();
        }
        EXPECT_EQ(loaded.lastMessage(),
                  "Render refused: the memory for drawing a picture of 400 x 400 pixels could "
                  "not be had.");
        EXPECT_TRUE(loaded.pixels() == picture);
        EXPECT_EQ(program.caption(Caption::Command_End), "End");
        EXPECT_EQ(program.boxText(Box::Tpicture), "1");
        EXPECT_EQ(program.boxText(Box::Txp1), " 0.25");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), files);
        // With the memory back the same request is drawn and saved whole.
        program.Command_Start_Click();
        EXPECT_EQ(program.boxText(Box::Tpicture), "2");
        EXPECT_TRUE(loaded.pixels() != picture);
        const std::filesystem::path saved = dir.path / "Quorvane.2.400.4.X-1.65.Y-1.15.BMP";
        ASSERT_TRUE(std::filesystem::exists(saved)) << loaded.lastMessage();
        EXPECT_EQ(std::filesystem::file_size(saved), 26u + 400u * 1200u);
    }
}

// A deep reference orbit takes a block of 4096 points (320 KiB) at once; the rows of a
// 100 x 100 deep render need far less. The orbits are had before the file is opened, so
// an earlier picture of the name is kept as it was.
TEST_F(AllocationFailure, ADeepRenderWhoseOrbitsCannotBeHadKeepsTheEarlierPicture) {
    testing::TempDir dir;
    Loaded loaded;
    Program& program = loaded.program;
    program.typeText(Box::Tsize, "100");
    program.typeText(Box::Tdirname, dir.dir());
    program.typeText(Box::Txcenter, "0.43059821276");
    program.typeText(Box::Tycenter, "-0.15730391281");
    program.typeText(Box::TAmpl, "460000000");
    program.LDeep_Click();
    program.LFIO_Click();
    program.Command_Start_Click();
    const std::filesystem::path saved = dir.path / "Quorvane.1.100.460000000.X0.43059821276.Y-0.15730391281.BMP";
    const std::string picture = testing::readFile(saved);
    ASSERT_EQ(picture.size(), 26u + 100u * 300u) << loaded.lastMessage();
    {
        const Ceiling ceiling(100000);
        program.Command_Start_Click();
    }
    EXPECT_EQ(loaded.lastMessage(), "Deep render stopped: the memory for its reference orbits could not be had.");
    EXPECT_EQ(program.caption(Caption::Command_End), "End");
    EXPECT_EQ(testing::readFile(saved), picture);
    EXPECT_EQ(testing::entriesIn(dir.path), 1u);
}

TEST_F(AllocationFailure, ASnapshotWhoseRowsCannotBeHadWritesNothing) {
    Loaded loaded;
    loaded.program.typeText(Box::Tsize, "400");
    testing::TempDir dir;
    const std::string path = dir.dir() + "snapshot.bmp";
    std::string error;
    {
        const Ceiling ceiling(1000);
        error = writeBitmap(loaded.program.surface(), path);
    }
    EXPECT_EQ(error, "Bitmap file \"" + path + "\" not written: the memory for its rows could not be had.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace quorvane
