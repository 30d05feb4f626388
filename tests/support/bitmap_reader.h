#pragma once
// Reads a picture file the way any bitmap viewer would, from the format alone and without
// the program's writer: the little-endian fields of the 26-byte core header, the length its
// rows must have, and the colour of one pixel.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::testing {

// The unsigned little-endian field of `size` bytes (1 to 4) at `offset`.
uint32_t littleEndianField(std::string_view bytes, size_t offset, int size);

struct BitmapHeader {
    bool hasHeader = false;  // 26 bytes or more, beginning with "BM"
    uint32_t fileSize = 0, pixelOffset = 0, headerSize = 0;
    uint32_t width = 0, height = 0, planes = 0, bitsPerPixel = 0;

    // Bytes of one stored row: three a pixel, filled up to a multiple of four.
    uint64_t rowBytes() const { return (3 * uint64_t{width} + 3) / 4 * 4; }
};

BitmapHeader readBitmapHeader(std::string_view bytes);

// The colour of pixel (x, y), y counted from the top of the picture as it is shown, packed
// as red + 256 green + 65536 blue. The file must hold that pixel's row.
uint32_t pixelOf(std::string_view bytes, const BitmapHeader& header, uint32_t x, uint32_t y);

// What is wrong with the bytes of a picture file named `name`, or the empty text: a file is
// its header and whole rows, all of them or those a stopped render left.
std::string pictureFileFault(std::string_view bytes, const std::string& name);

}  // namespace quorvane::testing
