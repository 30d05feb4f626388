#pragma once
// A file that takes the place of another whole or not at all: its bytes go to a temporary
// file of its own beside the final name, which is renamed over that name only when every
// byte is written, flushed to the disk and closed. A stop, a failed write, a crash or a
// kill at any moment leaves the file that had the name as it was, and nothing partial
// under the name. A name that leads to a device, a FIFO or a socket is written straight
// into: such a target has nothing to replace.

#include <cstdint>
#include <string>

#include "export/bitmap.h"

namespace quorvane {

// The file the path names once the symbolic links of its last part are followed (also a
// link to a file not yet there); the path itself when it is no link, or on a loop.
std::string followLinks(const std::string& path);

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Discards a file that was not committed.
    ~ReplacingFile();

    // Creates the exclusive temporary file in the folder of the file the path names (a
    // symbolic link followed). Returns the empty text, or the reason it cannot be written.
    std::string open(const std::string& path);
    // Why `bytes` bytes would not fit in the free space of the file system the file goes
    // to (only a plain file is checked), or the empty text.
    std::string roomFor(uint64_t bytes) const;
    // Writes all the bytes; the empty text or the system's reason.
    std::string write(const uint8_t* bytes, size_t count);
    // Flushes the file to the disk, closes it and renames it over the final name. On a
    // failure returns the reason; the temporary file is left to discard (or the destructor).
    std::string commit();
    // Closes the file and removes the temporary file; the final name is not touched.
    // Returns the system's reason when the removal fails, else the empty text.
    std::string discard();

    bool isOpen() const { return file_.isOpen(); }
    // The temporary file's name while the file is open and replacing, else empty: another
    // process may write the bytes there (a movie's encoder) before the commit.
    const std::string& temporaryPath() const { return temporary_; }
    // Whether the bytes go to a temporary file (false for a device, a FIFO or a socket).
    bool isReplacing() const { return !temporary_.empty(); }

private:
    OutputFile file_;
    std::string final_;      // the name the file takes at commit, links followed
    std::string temporary_;  // the temporary file's name, or empty when writing straight
};

}  // namespace quorvane
