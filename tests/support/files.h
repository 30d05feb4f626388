#pragma once
// Reading whole files and counting the files a process holds open: what the tests check
// after a program has written its pictures.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::testing {

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
std::vector<uint8_t> readBytes(const std::filesystem::path& path);

// The descriptors this process has open, from /proc/self/fd (the listing's own included,
// so only differences between two counts mean anything).
size_t openDescriptors();

// How many entries a directory holds.
size_t entriesIn(const std::filesystem::path& directory);

}  // namespace quorvane::testing
