// Temporary directories for the tests, named by the process and a counter: CTest runs each
// test in a process of its own, several at once. They are readable by every user, since
// some tests run the program as another user inside them.
#include "support/temp_dir.h"

#include <unistd.h>

namespace quorvane::testing {

namespace {
int nextNumber() {
    static int number = 0;
    return number++;
}
}  // namespace

TempDir::TempDir()
    : path(std::filesystem::temp_directory_path() /
           ("quorvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(nextNumber()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace quorvane::testing
