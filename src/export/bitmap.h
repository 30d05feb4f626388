#pragma once
// The 24-bit bitmap format with the 12-byte core header, shared by the picture file of a
// render and by the snapshot of a whole display surface: the header bytes, the plain
// form of a stored row, and a file that is written from its first byte and replaced whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

class Surface;

inline constexpr int kBitmapHeaderBytes = 26;

// Bytes of one stored row: 3 per pixel, filled with zeros up to a multiple of 4.
int64_t bitmapRowBytes(int width);
// Whether a width x height picture fits the header: 16-bit width and height fields, at
// least one pixel, and a file size below 2^31 bytes.
bool bitmapFits(int width, int height);
// The 26 header bytes of a width x height picture (rows stored bottom-up).
std::array<uint8_t, kBitmapHeaderBytes> bitmapHeader(int width, int height);
// Appends one row of 0x00BBGGRR colours as stored: blue, green, red per pixel, then fill.
void appendBitmapRow(std::vector<uint8_t>& bytes, const uint32_t* colours, int width);
// Lays one row out so at `out`, which has room for its bitmapRowBytes(width) bytes; the
// top byte of each colour is not read.
void layOutBitmapRow(const uint32_t* colours, int width, uint8_t* out);

// Writes the whole surface as a bitmap file, which replaces a file of that name only when
// whole. Returns the empty text on success, else a message naming the path and the
// system's reason; no incomplete file is left behind, and an earlier file stays as it was.
std::string writeBitmap(const Surface& surface, const std::string& path);

// A file opened for writing from its first byte. Each call returns the empty text or the
// system's reason for the failure. The destructor closes a file still open.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the file or cuts an existing one to length 0.
    std::string open(const std::string& path);
    // Creates the file or writes over an existing one from its first byte, leaving its
    // length until cutTo: writing over the pages of a file of the same size costs the
    // system only the copy, where cutting it first freed them all (0.3 ms for 3 MB) and
    // the writes then took fresh ones.
    std::string openOver(const std::string& path);
    // Cuts a plain file to `length` bytes (other kinds of file are left as they are).
    std::string cutTo(uint64_t length);
    // Creates a new file, failing when the name is taken (by anything, a link included).
    std::string create(const std::string& path);
    // Writes all the bytes, going on after a short write until the system refuses.
    std::string write(const uint8_t* bytes, size_t count);
    // Writes the bytes at `offset` from the file's start, leaving where write goes on.
    std::string writeAt(uint64_t offset, const uint8_t* bytes, size_t count);
    // Has the system put every byte written so far on the disk.
    std::string sync();
    std::string close();
    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // Whether the file last opened is a plain file. Only such a file is removed when its
    // writing fails: a device, a FIFO or a socket at that path is not the program's own.
    bool isRegularFile() const { return regular_; }

private:
    std::string open(const std::string& path, int flags);

    int fd_ = -1;
    bool regular_ = false;
};

}  // namespace quorvane
