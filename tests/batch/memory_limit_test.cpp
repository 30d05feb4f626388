// quorvane-batch with less memory than a picture size asks for: the size is refused with a
// message and the program goes on, a smaller size is applied and a saved render of it is
// complete; a script larger than the memory is refused. Run through the real program in a
// child process under an address space limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/batch_child.h"
#include "support/memory_limit.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Enough for the program and a render of a few hundred pixels (worker threads that find
// no room for their stacks are simply not started); far too little for the 1 GiB surface
// of a 16384 x 16384 picture.
constexpr uint64_t kBatchLimit = 512 * testing::kMiB;

TEST(MemoryLimit, BatchRefusesASizeItCannotHoldAndGoesOn) {
    if (!testing::kAddressSpaceLimitsWork) GTEST_SKIP() << "address space limits do not work under ASan";
    testing::TempDir dir;
    const fs::path script = dir.path / "script.txt";
    std::ofstream(script) << "type Tsize 16384\nshow\ntype Tsize 300\ntype Tdirname " << dir.dir()
                          << "\nclick LFIO\nclick Command_Start\nshow\n";
    const testing::Outcome outcome = testing::runBatchChild(script.string(), dir.path, [] {
        return testing::limitAddressSpace(kBatchLimit, testing::kChildSetupFailed);
    });
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("Size 16384 refused: the memory for a picture of 16384 x 16384 "
                               "pixels could not be had; the display keeps 500 x 500.\n"),
              std::string::npos)
        << outcome.err;
    // The refused size left the texts as typed and the display as it was; the render used
    // the size applied after it.
    EXPECT_NE(outcome.out.find("Tsize=16384\n"), std::string::npos);
    EXPECT_NE(outcome.out.find("TY=0\n"), std::string::npos);  // saved: drawn bottom row first
    const fs::path picture = dir.path / "Quorvane.1.300.1.X-0.5.Y0.BMP";
    ASSERT_TRUE(fs::exists(picture)) << outcome.err;
    EXPECT_EQ(fs::file_size(picture), 26u + 300u * (3 * 300));
}

// A script larger than the memory (a sparse file of 512 MiB under a limit of 256 MiB) is
// refused like one that cannot be read.
TEST(MemoryLimit, BatchRefusesAScriptItCannotHold) {
    if (!testing::kAddressSpaceLimitsWork) GTEST_SKIP() << "address space limits do not work under ASan";
    testing::TempDir dir;
    const fs::path script = dir.path / "script.txt";
    std::ofstream(script).close();
    fs::resize_file(script, 512 * testing::kMiB);
    const testing::Outcome outcome = testing::runBatchChild(script.string(), dir.path, [] {
        return testing::limitAddressSpace(256 * testing::kMiB, testing::kChildSetupFailed);
    });
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "quorvane-batch: cannot read the script " + script.string() +
                               ": the memory for it could not be had\n");
}

}  // namespace
}  // namespace quorvane
