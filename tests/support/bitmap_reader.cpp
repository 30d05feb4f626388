// The bitmap reader of the tests: the core header's fields and the bottom-up rows of
// blue, green, red, each row filled to a multiple of four bytes.
#include "support/bitmap_reader.h"

namespace quorvane::testing {

uint32_t littleEndianField(std::string_view bytes, size_t offset, int size) {
    uint32_t value = 0;
    // Goes from the last byte to the first, so the bytes 36 01 (hex) give 0x0136, 310. The cast
    // keeps bytes from 0x80 up from being sign-extended.
    for (int b = size - 1; b >= 0; --b)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(b)]);
    return value;
}

BitmapHeader readBitmapHeader(std::string_view bytes) {
    BitmapHeader header;
    header.hasHeader = bytes.size() >= 26 && bytes.substr(0, 2) == "BM";
    // Returning here keeps the reads below inside the 26 bytes; the fields stay zero.
    if (!header.hasHeader) return header;
    header.fileSize = littleEndianField(bytes, 2, 4);
    header.pixelOffset = littleEndianField(bytes, 10, 4);
    header.headerSize = littleEndianField(bytes, 14, 4);
    header.width = littleEndianField(bytes, 18, 2);
    header.height = littleEndianField(bytes, 20, 2);
    header.planes = littleEndianField(bytes, 22, 2);
    header.bitsPerPixel = littleEndianField(bytes, 24, 2);
    return header;
}

uint32_t pixelOf(std::string_view bytes, const BitmapHeader& header, uint32_t x, uint32_t y) {
    const uint64_t storedRow = header.height - 1 - y;  // the bottom row comes first
    // y must be below the height, or storedRow wraps around. In a 5 by 5 picture rows take 16
    // bytes, so pixel (1, 0) lies in stored row 4, at 26 + 64 + 3 = 93.
    const size_t at = static_cast<size_t>(header.pixelOffset + storedRow * header.rowBytes() + 3 * x);
    const uint32_t blue = littleEndianField(bytes, at, 1), green = littleEndianField(bytes, at + 1, 1),
                   red = littleEndianField(bytes, at + 2, 1);
    return red | green << 8 | blue << 16;
}

std::string pictureFileFault(std::string_view bytes, const std::string& name) {
    const BitmapHeader header = readBitmapHeader(bytes);
    const std::string what = name + " of " + std::to_string(bytes.size()) + " bytes";
    if (!header.hasHeader) return what + " has no header";
    const uint64_t rowBytes = header.rowBytes();
    // Requiring a width of at least 1 also keeps rowBytes from being zero in the remainder below.
    if (header.width < 1 || header.height < 1 || header.fileSize != 26 + header.height * rowBytes)
        return what + ": a wrong header";
    // With rows of 16 bytes, 58 bytes pass as two whole rows and 60 do not; a header alone passes.
    if (bytes.size() > header.fileSize || (bytes.size() - 26) % rowBytes != 0) return what + ": not whole rows";
    return {};
}

}  // namespace quorvane::testing
