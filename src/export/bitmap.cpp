#include "export/bitmap.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/surface.h"
#include "export/replacing_file.h"

namespace quorvane {

int64_t bitmapRowBytes(int width) { return 3 * int64_t{width} + width % 4; }

namespace {

int64_t fileSize(int width, int height) {
    return height * bitmapRowBytes(width) + kBitmapHeaderBytes;
}

std::string bitmapError(const std::string& path, const std::string& what) {
    return "Bitmap file \"" + path + "\" not written: " + what + ".";
}

}  // namespace

bool bitmapFits(int width, int height) {
    return width >= 1 && width <= 65535 && height >= 1 && height <= 65535 &&
           fileSize(width, height) <= INT32_MAX;
}

std::array<uint8_t, kBitmapHeaderBytes> bitmapHeader(int width, int height) {
    const int64_t size = fileSize(width, height);
    const int32_t values[13] = {'B' + 256 * 'M', static_cast<int32_t>(size % 65536),
                                static_cast<int32_t>(size / 65536), 0, 0, 26, 0, 12, 0,
                                width, height, 1, 24};
    // Each value goes out as four little-endian bytes while the position moves on by two:
    // the next value covers the upper half, so only the low 16 bits of each remain. The
    // last value's upper half lies past the header, where the first pixel goes.
    std::array<uint8_t, kBitmapHeaderBytes + 2> written{};
    for (int k = 0; k < 13; ++k)
        for (int b = 0; b < 4; ++b)
            written[2 * k + b] = static_cast<uint8_t>(static_cast<uint32_t>(values[k]) >> (8 * b));
    std::array<uint8_t, kBitmapHeaderBytes> header{};
    std::copy_n(written.begin(), kBitmapHeaderBytes, header.begin());
    return header;
}

void layOutBitmapRow(const uint32_t* colours, int width, uint8_t* out) {
    if (width <= 0) return;
    // Each pixel but the last is stored as four bytes, blue, green, red and one the next
    // pixel overwrites: one store a pixel rather than three.
    static_assert(std::endian::native == std::endian::little, "the four bytes are stored low first");
    for (int x = 0; x + 1 < width; ++x, out += 3) {
        const uint32_t colour = colours[x];
        const uint32_t stored = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
        __builtin_memcpy(out, &stored, 4);
    }
    const uint32_t last = colours[width - 1];
    out[0] = static_cast<uint8_t>(last >> 16);
    out[1] = static_cast<uint8_t>(last >> 8);
    out[2] = static_cast<uint8_t>(last);
    for (int fill = 0; fill < width % 4; ++fill) out[3 + fill] = 0;
}

void appendBitmapRow(std::vector<uint8_t>& bytes, const uint32_t* colours, int width) {
    const size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(bitmapRowBytes(width)));
    layOutBitmapRow(colours, width, bytes.data() + start);
}

std::string writeBitmap(const Surface& surface, const std::string& path) {
    const int width = surface.width(), height = surface.height();
    if (!bitmapFits(width, height))
        return bitmapError(path, "a picture of " + std::to_string(width) + " x " +
                                     std::to_string(height) + " pixels does not fit the format");
    // The row buffers are had before the file is touched, so that a lack of memory leaves
    // any file of that name as it was.
    std::vector<uint8_t> row;
    std::vector<uint32_t> colours;
    try {
        row.reserve(static_cast<size_t>(bitmapRowBytes(width)));
        colours.resize(width);
    } catch (const std::bad_alloc&) {
        return bitmapError(path, "the memory for its rows could not be had");
    }
    // Written beside its name and renamed over it when whole: a failure leaves an
    // earlier file of the name as it was.
    ReplacingFile file;
    if (std::string reason = file.open(path); !reason.empty()) return bitmapError(path, reason);
    const auto header = bitmapHeader(width, height);
    std::string reason = file.write(header.data(), header.size());
    for (int y = height - 1; y >= 0 && reason.empty(); --y) {
        for (int x = 0; x < width; ++x) colours[x] = surface.colourAt(x, y);
        row.clear();
        appendBitmapRow(row, colours.data(), width);
        reason = file.write(row.data(), row.size());
    }
    if (reason.empty()) reason = file.commit();
    if (reason.empty()) return {};
    if (!file.isReplacing()) return bitmapError(path, reason);
    file.discard();
    return bitmapError(path, reason + "; the incomplete file was removed");
}

OutputFile::~OutputFile() { close(); }

std::string OutputFile::open(const std::string& path) { return open(path, O_TRUNC); }

std::string OutputFile::openOver(const std::string& path) { return open(path, 0); }

std::string OutputFile::open(const std::string& path, int flags) {
    close();
    regular_ = false;
    // The system takes the name up to its first NUL: refuse it rather than write elsewhere.
    if (path.find('\0') != std::string::npos) return "the name holds a NUL character";
    // Not blocking on open keeps a FIFO without a reader from hanging the program.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | flags, 0666);
    if (fd_ < 0) return std::strerror(errno);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    struct stat status {};
    regular_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    return {};
}

std::string OutputFile::create(const std::string& path) {
    close();
    regular_ = false;
    if (path.find('\0') != std::string::npos) return "the name holds a NUL character";
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return std::strerror(errno);
    regular_ = true;
    return {};
}

std::string OutputFile::sync() {
    // A file system that cannot sync (EINVAL) keeps the bytes as well as it can anyway.
    if (::fsync(fd_) != 0 && errno != EINVAL) return std::strerror(errno);
    return {};
}

std::string OutputFile::write(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd_, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::strerror(errno);
        if (written == 0) return "the system took no more bytes";
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return {};
}

std::string OutputFile::writeAt(uint64_t offset, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::pwrite(fd_, bytes, count, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::strerror(errno);
        if (written == 0) return "the system took no more bytes";
        bytes += written;
        offset += static_cast<uint64_t>(written);
        count -= static_cast<size_t>(written);
    }
    return {};
}

std::string OutputFile::cutTo(uint64_t length) {
    if (!regular_) return {};
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        if (errno != EINTR) return std::strerror(errno);
    return {};
}

std::string OutputFile::close() {
    if (fd_ < 0) return {};
    const int result = ::close(fd_);
    fd_ = -1;  // closed even when the system reports an error
    return result == 0 ? std::string{} : std::strerror(errno);
}

}  // namespace quorvane
