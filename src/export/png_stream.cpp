// PNG chunks and the image data deflated in units, side by side.
#include "export/png_stream.h"

#include <cstring>
#include <new>
#include <system_error>

namespace quorvane {
namespace {

// The fastest level on unfiltered rows: the pictures are wide runs of a few exact colours,
// which deflate finds as repeats (row filters turn them into differences that repeat less).
constexpr int kCompressionLevel = 1;

// Most significant byte first, the order PNG uses for its numbers: 13 goes out as 00 00 00 0D.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A raw deflate stream, kept for unit after unit: a reset gives each unit a fresh start.
class Deflater {
public:
    Deflater() {
        std::memset(&stream_, 0, sizeof stream_);
        // Window bits of -15 mean a 32 KiB window and raw deflate data, without a zlib header or
        // Adler-32 around each unit. A failure is only noted here; deflateUnit reports it with its
        // unit.
        ready_ = deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    DeflatedUnit deflateUnit(const std::vector<uint8_t>& rows, bool last) {
        DeflatedUnit unit;
        unit.sum = {static_cast<uint32_t>(adler32(1, rows.data(), static_cast<uInt>(rows.size()))),
                    rows.size()};
        // The reset forgets the previous unit's rows, so no repeat reaches back across units and
        // the bytes don't depend on which units this thread did before. It also sets total_out
        // back to zero, which the loop below counts from.
        if (!ready_ || deflateReset(&stream_) != Z_OK) {
            unit.error = "the compressor could not start (no memory)";
            return unit;
        }
        unit.bytes.resize(deflateBound(&stream_, rows.size()) + 16);
        stream_.next_in = const_cast<Bytef*>(rows.data());
        stream_.avail_in = static_cast<uInt>(rows.size());
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            // Recomputed each round, since the resize below may move the buffer: if 100 bytes were
            // full, the next call writes from byte 100 of 200.
            const size_t done = stream_.total_out;
            stream_.next_out = unit.bytes.data() + done;
            stream_.avail_out = static_cast<uInt>(unit.bytes.size() - done);
            const int result = deflate(&stream_, flush);
            // A sync flush is complete only with output room left over: with a full buffer,
            // flushed data may still wait inside the stream although Z_OK came back. The last unit
            // has its own sign, Z_STREAM_END.
            const bool complete = last ? result == Z_STREAM_END
                                       : result == Z_OK && stream_.avail_in == 0 && stream_.avail_out > 0;
            if (complete) break;
            // Z_BUF_ERROR only means that no progress was possible with the room given, so it
            // leads to a larger buffer and another call.
            if (result != Z_OK && result != Z_BUF_ERROR) {
                unit.error = "the compressor failed";
                return unit;
            }
            unit.bytes.resize(2 * unit.bytes.size());
        }
        unit.bytes.resize(stream_.total_out);
        return unit;
    }

private:
    z_stream stream_;
    bool ready_ = false;
};

// Turns a lack of memory into the unit's error. Thrown out of a worker thread, it would end the
// program.
DeflatedUnit deflateGuarded(Deflater& deflater, const std::vector<uint8_t>& rows, bool last) {
    try {
        return deflater.deflateUnit(rows, last);
    } catch (const std::bad_alloc&) {
        DeflatedUnit unit;
        unit.error = "the memory for its compressed rows could not be had";
        return unit;
    }
}

}  // namespace

// `data` must not point into `out`, which may move as it grows. The length counts the data alone,
// so an empty chunk takes 12 bytes: length 0, type and CRC.
void appendPngChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    putBigEndian(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    putBigEndian(out, static_cast<uint32_t>(
                          crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
}

// `second` must directly follow `first` in the image, as the result depends on order. A default
// RawSum changes nothing, so it can start a running total.
RawSum combineRawSums(RawSum first, RawSum second) {
    return {static_cast<uint32_t>(adler32_combine(first.adler, second.adler,
                                                  static_cast<z_off_t>(second.bytes))),
            first.bytes + second.bytes};
}

UnitDeflater::UnitDeflater(int threads) {
    try {
        for (int k = 0; k < threads; ++k) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Without threads (or with fewer) the units are deflated by those there are, or
        // by the caller.
    }
}

UnitDeflater::~UnitDeflater() {
    {
        // Set under the lock, so that a worker about to sleep can't miss it. Units already started
        // are finished; those not started are dropped.
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void UnitDeflater::submit(std::vector<uint8_t> rows, bool last) {
    auto job = std::make_shared<Job>();
    job->rows = std::move(rows);
    job->last = last;
    if (workers_.empty()) {
        // Kept for the calling thread's later units, so that the compressor's memory is not set up
        // for each one.
        static thread_local Deflater deflater;
        job->unit = deflateGuarded(deflater, job->rows, last);
        job->done = true;
        job->rows = {};
        jobs_.push_back(std::move(job));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

size_t UnitDeflater::pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

// At least one unit must be pending. Only the front one is waited for: a later unit finished
// earlier stays queued, which keeps the order of submission.
DeflatedUnit UnitDeflater::take() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return jobs_.front()->done; });
    DeflatedUnit unit = std::move(jobs_.front()->unit);
    jobs_.pop_front();
    return unit;
}

// Holds the lock except while deflating, so the workers overlap only in the costly part.
void UnitDeflater::work() {
    Deflater deflater;
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<Job> job;
        wake_.wait(lock, [&] {
            if (ending_) return true;
            // Picks the oldest unit nobody has started. As the lock is still held when `started`
            // is set, no two workers get the same one.
            for (const auto& waiting : jobs_)
                if (!waiting->started) return job = waiting, true;
            return false;
        });
        if (!job) return;
        job->started = true;
        lock.unlock();
        DeflatedUnit unit = deflateGuarded(deflater, job->rows, job->last);
        // Gives the raw rows' memory back at once, as a finished unit may wait long for its turn;
        // clear() would keep the capacity.
        std::vector<uint8_t>().swap(job->rows);
        lock.lock();
        job->unit = std::move(unit);
        job->done = true;
        finished_.notify_all();
    }
}

}  // namespace quorvane
