#pragma once
// The pieces of a PNG file that a poster writes itself: chunks with their CRC-32, and the
// image data as one zlib stream made of units of rows, each deflated on its own (so that
// the units can be deflated side by side, and joined from separate processes): the zlib
// header once, every unit's raw deflate data ending on a byte boundary (a sync flush, the
// image's last unit a final block), and the Adler-32 of all the rows combined from the
// units' own at the end.

#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {

// Appends a whole chunk: length, type, data and the CRC-32 of type and data.
void appendPngChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size);

// The Adler-32 and length of some raw rows; two in a row combine into theirs.
struct RawSum {
    uint32_t adler = 1;
    uint64_t bytes = 0;
};
RawSum combineRawSums(RawSum first, RawSum second);

// The zlib header of the image data (deflate, a 32 KiB window, the fastest level).
inline constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};

// One unit's raw deflate data and the sum of its rows.
struct DeflatedUnit {
    std::vector<uint8_t> bytes;
    RawSum sum;
    std::string error;  // why it could not be deflated, or empty
};

// Deflates units of rows in the order they are given, on `threads` threads (0: at once on
// the caller's), and hands them back in that order. The bytes of each unit depend only on
// its rows and on whether it is the image's last: the same at any thread count.
class UnitDeflater {
public:
    explicit UnitDeflater(int threads);
    ~UnitDeflater();
    UnitDeflater(const UnitDeflater&) = delete;
    UnitDeflater& operator=(const UnitDeflater&) = delete;

    void submit(std::vector<uint8_t> rows, bool last);
    // Units submitted and not yet taken.
    size_t pending() const;
    // The oldest unit not yet taken, waiting for it to be deflated.
    DeflatedUnit take();
    // Units that may be in flight before the writer takes the oldest.
    size_t window() const { return 2 * std::max<size_t>(1, workers_.size()); }

private:
    struct Job {
        std::vector<uint8_t> rows;
        bool last = false;
        bool started = false, done = false;
        DeflatedUnit unit;
    };
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool ending_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quorvane
