#pragma once
// PNG files read back with libpng: an 8-bit RGB picture's pixels and its text chunks.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvane::testing {

struct DecodedPng {
    int width = 0, height = 0;
    bool rgb8 = false;  // 8-bit RGB, the only kind whose pixels are read
    std::vector<uint32_t> pixels;  // 0x00BBGGRR, rows top-down
    std::map<std::string, std::string> texts;
};

// The file's picture; empty when it cannot be read as a PNG.
DecodedPng decodePng(const std::string& path);

}  // namespace quorvane::testing
