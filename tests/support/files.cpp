// Reading whole files and counting open descriptors, for the tests of every layer.
#include "support/files.h"

#include <fstream>
#include <iterator>

namespace quorvane::testing {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> readBytes(const fs::path& path) {
    const std::string bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

size_t openDescriptors() { return entriesIn("/proc/self/fd"); }

size_t entriesIn(const fs::path& directory) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(directory), {}));
}

}  // namespace quorvane::testing
