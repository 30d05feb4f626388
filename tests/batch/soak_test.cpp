// A long session: hundreds of small saved renders of every kind (one-point and rectangle
// zooms up to picture 40 and past it, zooms out, recalls, stops, sizes changing between
// renders). The program's open files and its memory stay flat from its first stretch to
// the end of four more.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/files.h"
#include "support/messages.h"
#include "support/session.h"
#include "support/temp_dir.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_ASAN 1
#endif
#ifdef QUORVANE_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::openDescriptors;
using testing::Session;
using testing::TempDir;

// Resident memory in KiB, counting only memory still held: freed blocks are handed back
// first (under AddressSanitizer they would wait in its quarantine).
long residentKiB() {
#ifdef QUORVANE_ASAN
    __sanitizer_purge_allocator();
#else
    malloc_trim(0);  // freed heap goes back to the system, as it would in time
#endif
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// How far resident memory may move: a few pages in a plain build. AddressSanitizer's own
// bookkeeping grows with every block it has handed out, which the heap count below does not
// see, so there the exact heap count is the measure and resident memory gets more room.
#ifdef QUORVANE_ASAN
constexpr long kResidentSlackKiB = 8192;
#else
constexpr long kResidentSlackKiB = 512;
#endif

// Bytes of the heap in use.
size_t heapInUse() {
#ifdef QUORVANE_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// One cycle of the session: back to picture 1, forty-odd zooms in that run the history up
// to picture 40 and replace it past there, zooms out, recalls of earlier pictures, and
// renders stopped at their first row or a few rows in. Sizes from 1 to 40 pixels are typed
// before each render, which applies them.
std::string cycle(int number) {
    std::string script = "type Tpicture 1\ntype TAmpl 1\ntype Txcenter -0.5\ntype Tycenter 0\n"
                         "click Command_Start\n";
    for (int step = 0; step < 48; ++step) {
        const int size = 1 + (number * 13 + step * 7) % 40;
        script += "type Tsize " + std::to_string(size) + "\n";
        const std::string at = std::to_string((0.3 + 0.01 * (step % 20)) * size);
        switch (step % 6) {
            case 0:  // a rectangle: always the next picture
            case 3:
                script += "press " + at + " " + at + "\npress " + std::to_string(0.9 * size) + " " +
                          std::to_string(0.85 * size) + "\n";
                break;
            case 1:  // one point, deeper than the current picture
                script += "press " + at + " " + at + "\ntype TAmpl " + std::to_string(2 + step) + "00\n";
                break;
            case 2:  // a zoom out: the current picture is replaced
                script += "type TAmpl 3\n";
                break;
            case 4:  // a recall
                script += "type Tpicture " + std::to_string(1 + (number + step) % 40) + "\n";
                break;
            case 5:  // stopped at the first row, or a few rows in
                script += "during " + std::to_string(step % 4) + " click Command_End\n";
                break;
        }
        script += "click Command_Start\n";
    }
    return script;
}

TEST(Soak, OpenFilesAndMemoryStayFlat) {
    TempDir dir;
    Session session;
    // Five runs of two cycles each, in one program: each run loads the panel afresh (which
    // types the default directory again; the file switch keeps its setting). Runs of one
    // length keep the memory their scripts take alike, so that only what the renders keep
    // can show between the first run and the last.
    const auto run = [&](int number) {
        std::string script = "type Tdirname " + dir.dir() + "\n" + (number == 0 ? "click LFIO\n" : "");
        script += cycle(2 * number) + cycle(2 * number + 1);
        session.run(script);
    };
    const size_t descriptors = openDescriptors();
    run(0);
    const long afterFirst = residentKiB();
    const size_t heapAfterFirst = heapInUse();
    EXPECT_EQ(openDescriptors(), descriptors);
    for (int number = 1; number < 5; ++number) run(number);
    const long afterLast = residentKiB();
    const size_t heapAfterLast = heapInUse();
    EXPECT_EQ(openDescriptors(), descriptors);

    EXPECT_EQ(session.state().maxpicture, 40);  // the history was run to its end
    EXPECT_GT(std::distance(fs::directory_iterator(dir.path), {}), 400);
    EXPECT_EQ(testing::withoutSavedNotes(testing::linesOf(session.err.str())), std::vector<std::string>{});
    EXPECT_LT(static_cast<long>(heapAfterLast) - static_cast<long>(heapAfterFirst), 64 * 1024)
        << "the heap in use went from " << heapAfterFirst << " to " << heapAfterLast << " bytes";
    EXPECT_LT(afterLast - afterFirst, kResidentSlackKiB)
        << "resident memory went from " << afterFirst << " KiB to " << afterLast << " KiB";
}

}  // namespace
}  // namespace quorvane
