#include "engine/row_pipeline.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/worker_threads.h"

namespace quorvane {

void computeRowCounts(const ScanPlan& plan, int row, int16_t* counts) {
    if (plan.source) {
        plan.source->rowCounts(SimdPath::Scalar, row, counts, nullptr);
        return;
    }
    const double y0 = plan.ystr1 + static_cast<double>(row) * plan.dy;
    rowCounts(SimdPath::Scalar, plan.xstr1, plan.dx, y0, plan.columns, counts);
}

PipelineSettings settingsFrom(const char* threads, const char* simd, int defaultThreads) {
    PipelineSettings settings;
    PipelineOptions& options = settings.options;
    options.threads = std::clamp(defaultThreads, 1, kMaxThreads);
    options.simd = bestSimdPath();
    if (threads) {
        const std::string_view text(threads);
        int value = -1;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty() &&
            value >= 0 && value <= kMaxThreads) {
            options.threads = value;
        } else {
            settings.messages.push_back(
                "QUORVANE_THREADS=\"" + std::string(text) + "\" ignored: it must be a whole "
                "number of worker threads from 0 to " + std::to_string(kMaxThreads) +
                "; using " + std::to_string(options.threads) + ".");
        }
    }
    if (simd) {
        const std::string_view text(simd);
        const std::optional<SimdPath> path = simdPathNamed(text);
        const std::string fallback =
            "; using " + std::string(simdPathName(options.simd)) + ".";
        if (!path) {
            settings.messages.push_back("QUORVANE_SIMD=\"" + std::string(text) +
                                        "\" ignored: it must be off, sse2, avx2 or avx512" +
                                        fallback);
        } else if (!simdPathAvailable(*path)) {
            settings.messages.push_back("QUORVANE_SIMD=\"" + std::string(text) +
                                        "\" ignored: this processor cannot run it" + fallback);
        } else {
            options.simd = *path;
        }
    }
    return settings;
}

int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

// The drawing thread colours, draws and saves each row while the workers count the rows
// ahead, and counts rows itself while the next one is not in: it takes one processor of its
// own, so the workers are one fewer than the processors (and one on a single processor).
int defaultWorkers() {
    const int processors = usableProcessors();
    return processors >= 2 ? processors - 1 : 1;
}

PipelineOptions defaultPipelineOptions() {
    PipelineOptions options;
    options.threads = std::clamp(defaultWorkers(), 1, kMaxThreads);
    options.simd = bestSimdPath();
    return options;
}

// Rows are numbered by their place in the scan, 0 .. rowCount-1. A row begun is at place
// i % slots of the ring's tables until it is drawn, and its counts and finished bytes are
// in the memory slot it took when it was begun. A worker may begin row i only while
// i < delivered + depth: at most depth rows are then begun and not given back (the
// drawing thread gives a row back when it asks for the next one), so one of the depth + 1
// memory slots is free, and no two rows begun and not given back share a place.
//
// The memory slot given back last is taken first: the rows in flight, a few per worker,
// keep to a few slots whose pages are faulted in and cached, where taking the slots in turn
// touched the whole ring (4 MB for 1000 columns on 14 workers) and gave it all back to the
// system at the end.
struct RowPipeline::Impl {
    ScanPlan plan;
    PipelineOptions options;
    int depth = 0;
    int slots = 0;
    UntouchedVector<int16_t> ring;  // slots × columns counts
    std::vector<int> readyRow;      // per place: the row whose counts it holds complete, or -1
    std::vector<int> memoryOf;      // per place: the memory slot of the row begun there
    std::vector<int> freeMemory;    // memory slots holding no row, the one freed last at the end
    UntouchedVector<int16_t> own;   // counts computed on the drawing thread
    const RowFinish* finish = nullptr;
    UntouchedVector<uint8_t> finishedMemory;
    uint8_t* finished = nullptr;  // finishBytes per slot, then the drawing thread's own
    size_t finishBytes = 0;
    const uint8_t* lastFinished = nullptr;  // of the row nextRow returned last

    mutable std::mutex mutex;
    std::condition_variable workAvailable;  // a slot was given back, or stop
    std::condition_variable rowReady;       // the row the drawing thread waits for is in
    std::atomic<bool> stop{false};
    int delivered = 0;     // nextRow calls so far
    int nextClaim = 0;     // next row a worker may take
    int waitingForRow = -1;
    int idleWorkers = 0;   // workers waiting for a slot
    int running = 0;       // workers not yet finished
    // A worker could not have the memory a row needed: the workers stop, and the drawing
    // thread computes the rows itself, where a failure reaches the render.
    bool failed = false;
    // Whether the drawing thread counts rows while it waits: only where a processor is left
    // over for it beside the workers, else it would take a worker's processor.
    bool drawingThreadCounts = false;
    int workers = 0;  // threads started for the pipeline (startWorkers)
    std::condition_variable ended;  // the last of them is done with the pipeline

    int rowAt(int index) const { return plan.firstRow + index * plan.step; }
    int16_t* slotOf(int index) {
        return ring.data() + static_cast<size_t>(memoryOf[index % slots]) * plan.columns;
    }
    uint8_t* finishedOf(int index) {
        return finished + static_cast<size_t>(memoryOf[index % slots]) * finishBytes;
    }
    // Begins the next row: it takes a memory slot. Called with the mutex held.
    int claim() {
        const int index = nextClaim++;
        memoryOf[index % slots] = freeMemory.back();
        freeMemory.pop_back();
        return index;
    }
    // The drawing thread is done with row `index`: its memory slot is free again. Called
    // with the mutex held.
    void giveBack(int index) {
        if (index >= 0 && index < nextClaim) freeMemory.push_back(memoryOf[index % slots]);
    }
    uint8_t* ownFinished() { return finished + static_cast<size_t>(slots) * finishBytes; }
    // Begins the rows after the one just begun that the source counts together with it,
    // as many as may be begun now: the rows begun, it among them. Fewer towards the scan's
    // end, where a thread still counting several rows would hold up the others, and one at
    // a time for its last few rows a thread. Called with the mutex held.
    int claimTogether() {
        const int asked = plan.source ? std::max(1, plan.source->rowsTogether()) : 1;
        const int threads = std::max(1, workers) + 1;
        const int together = std::min(asked, (plan.rowCount - nextClaim) / (4 * threads) + 1);
        int n = 1;
        while (n < together && nextClaim < plan.rowCount && nextClaim < delivered + depth) {
            claim();
            ++n;
        }
        return n;
    }
    // Counts the n rows begun from place `index` on and finishes each; false when stopped.
    bool computeTogether(int index, int n, const std::atomic<bool>* stopFlag) {
        if (n == 1) return compute(rowAt(index), slotOf(index), stopFlag, finishedOf(index));
        std::vector<int> rows(static_cast<size_t>(n));
        std::vector<int16_t*> counts(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            rows[i] = rowAt(index + i);
            counts[i] = slotOf(index + i);
        }
        if (!plan.source->rowsCounts(options.simd, rows.data(), counts.data(), n, stopFlag)) return false;
        if (finish)
            for (int i = 0; i < n; ++i) finish->finish(rows[i], counts[i], plan.columns, finishedOf(index + i));
        return true;
    }
    // Counts row `row` and, when they are whole, finishes it into `finishedAt`.
    bool compute(int row, int16_t* counts, const std::atomic<bool>* stopFlag, uint8_t* finishedAt) const {
        bool complete;
        if (plan.source) {
            complete = plan.source->rowCounts(options.simd, row, counts, stopFlag);
        } else {
            const double y0 = plan.ystr1 + static_cast<double>(row) * plan.dy;
            complete = rowCounts(options.simd, plan.xstr1, plan.dx, y0, plan.columns, counts, stopFlag);
        }
        if (complete && finish) finish->finish(row, counts, plan.columns, finishedAt);
        return complete;
    }
    // The drawing thread's own row.
    const int16_t* computeOwn(int index) {
        compute(rowAt(index), own.data(), nullptr, ownFinished());
        lastFinished = finish ? ownFinished() : nullptr;
        return own.data();
    }

    // Wakes the drawing thread when the row it waits for is in. Where it has no processor
    // of its own (one processor, or more workers than processors), it is woken only once
    // the workers can claim no more rows: woken for every row, it took turns with the
    // worker on the one processor, two thread switches a row (a 2000 × 2000 render of
    // short orbits spent more time switching than drawing).
    void tellDrawingThread(bool workersBlocked) {
        if (waitingForRow < 0 || readyRow[waitingForRow % slots] != waitingForRow) return;
        if (drawingThreadCounts || workersBlocked) rowReady.notify_one();
    }
    bool nothingToClaim() const { return nextClaim >= plan.rowCount || nextClaim >= delivered + depth; }

    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop.load(std::memory_order_relaxed) && nextClaim < plan.rowCount) {
            if (nextClaim >= delivered + depth) {
                tellDrawingThread(true);
                ++idleWorkers;
                workAvailable.wait(lock);
                --idleWorkers;
                continue;
            }
            const int index = claim();
            const int together = claimTogether();
            lock.unlock();
            bool complete = false;
            try {
                complete = computeTogether(index, together, &stop);
            } catch (const std::bad_alloc&) {
                lock.lock();
                failed = true;
                stop.store(true, std::memory_order_relaxed);
                rowReady.notify_all();
                workAvailable.notify_all();
                break;
            }
            lock.lock();
            if (!complete) break;
            for (int i = index; i < index + together; ++i) readyRow[i % slots] = i;
            tellDrawingThread(nothingToClaim());
        }
        tellDrawingThread(true);
        // The last thing a worker does for the pipeline, with the mutex held: once the
        // drawing thread sees no worker running it may destroy the pipeline.
        if (--running == 0) ended.notify_all();
    }

    void start(int count) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            running = count;
        }
        const int given = startWorkers(count, [this] { work(); });
        std::lock_guard<std::mutex> lock(mutex);
        workers = given;
        // The threads the system would not give (the drawing thread computes every row
        // when there are none).
        running -= count - given;
    }

    // Stops the workers and waits until none works for the pipeline; the threads end on
    // their own, unjoined.
    void stopWorkers() {
        std::unique_lock<std::mutex> lock(mutex);
        stop.store(true, std::memory_order_relaxed);
        workAvailable.notify_all();
        ended.wait(lock, [this] { return running == 0; });
    }
};

namespace {

// The memory of the rows of the pipeline that ended last (its ring and its finished rows)
// is given back to the system only when the next pipeline's memory is taken, or by the end
// of the process: given back as the render ended, it cost the drawing thread 0.5 to 1 ms
// after the last row (4 MB for 1000 columns on 14 workers), where the headless program
// is about to end anyway. Taken again rather than given back, it would also hide from the
// next render that the memory it asks for is not to be had.
struct SpareRowMemory {
    std::mutex mutex;
    UntouchedVector<int16_t> counts;
    UntouchedVector<uint8_t> finished;
};

SpareRowMemory& spareRowMemory() {
    static SpareRowMemory* spare = new SpareRowMemory;  // never destroyed: the process ends it
    return *spare;
}

// Gives the memory kept from the last pipeline back to the system.
void releaseSpareRowMemory() {
    UntouchedVector<int16_t> counts;
    UntouchedVector<uint8_t> finished;
    SpareRowMemory& spare = spareRowMemory();
    std::lock_guard<std::mutex> lock(spare.mutex);
    counts.swap(spare.counts);
    finished.swap(spare.finished);
}

// Keeps a pipeline's memory until the next one takes its own; what was kept before (from
// a pipeline that ended beside this one) is left in the vectors, given back when the caller
// lets them go.
void keepUntilNextPipeline(UntouchedVector<int16_t>& counts, UntouchedVector<uint8_t>& finished) {
    SpareRowMemory& spare = spareRowMemory();
    std::lock_guard<std::mutex> lock(spare.mutex);
    counts.swap(spare.counts);
    finished.swap(spare.finished);
}

}  // namespace

// Rows the workers may compute ahead of the drawing when none is asked for: 4 per worker,
// and up to 64 per worker where those take at most 4 MiB, so that a row that takes long (or
// a worker or the drawing thread the system holds up) does not leave the others idle with
// the ring full, as 4 per worker did on 15 cores.
static int defaultDepth(int threads, int columns) {
    constexpr int64_t kCheapRingBytes = 4 << 20;
    const int64_t cheap = kCheapRingBytes / (static_cast<int64_t>(sizeof(int16_t)) * std::max(1, columns));
    const int64_t rows = std::max<int64_t>(4 * int64_t{threads}, std::min<int64_t>(64 * int64_t{threads}, cheap));
    return static_cast<int>(std::max<int64_t>(8, rows));
}

RowBuffers::RowBuffers(int columns, int rowCount, const PipelineOptions& options, size_t finishBytes)
    : columns_(std::max(0, columns)), rowCount_(std::max(0, rowCount)),
      finishBytes_((finishBytes + 63) / 64 * 64) {
    releaseSpareRowMemory();
    own_.resize(columns_);
    const int64_t pixels = static_cast<int64_t>(rowCount_) * columns_;
    const int threads = std::min(std::max(0, options.threads), rowCount_);
    if (threads > 0 && columns_ > 0 && pixels >= options.minPixelsForWorkers) {
        // The ring is sized by all the bytes of a row, its finished form included.
        const int64_t rowBytes = static_cast<int64_t>(sizeof(int16_t)) * columns_ +
                                 static_cast<int64_t>(finishBytes_);
        depth_ = options.ringDepth > 0 ? options.ringDepth
                                       : defaultDepth(threads, static_cast<int>(rowBytes / 2));
        depth_ = std::min(depth_, rowCount_);
        ring_.resize(static_cast<size_t>(depth_ + 1) * columns_);
        readyRow_.assign(depth_ + 1, -1);
        memoryOf_.assign(depth_ + 1, -1);
        freeMemory_.resize(depth_ + 1);
        // Slot 0 is taken first.
        for (int slot = 0; slot <= depth_; ++slot) freeMemory_[slot] = depth_ - slot;
        threads_ = threads;
    }
    if (finishBytes_ > 0) finished_.resize(finishBytes_ * static_cast<size_t>(depth_ + 2) + 63);
}

RowPipeline::RowPipeline(const ScanPlan& plan, const PipelineOptions& options)
    : RowPipeline(plan, options, RowBuffers(plan.columns, plan.rowCount, options)) {}

RowPipeline::RowPipeline(const ScanPlan& plan, const PipelineOptions& options,
                         RowBuffers buffers, const RowFinish* finish)
    : impl_(new Impl) {
    if (buffers.columns_ != std::max(0, plan.columns) ||
        buffers.rowCount_ != std::max(0, plan.rowCount))
        buffers = RowBuffers(plan.columns, plan.rowCount, options, buffers.finishBytes_);
    if (finish && buffers.finishBytes_ == 0)
        throw std::logic_error("RowPipeline: a RowFinish needs buffers made with room for it");
    Impl& p = *impl_;
    p.plan = plan;
    p.options = options;
    p.own = std::move(buffers.own_);
    if (finish) {
        p.finish = finish;
        p.finishBytes = buffers.finishBytes_;
        p.finishedMemory = std::move(buffers.finished_);
        const auto base = reinterpret_cast<uintptr_t>(p.finishedMemory.data());
        p.finished = p.finishedMemory.data() + ((64 - base % 64) % 64);
    }
    p.depth = buffers.depth_;
    p.slots = p.depth + 1;
    if (buffers.threads_ == 0) return;
    p.ring = std::move(buffers.ring_);
    p.readyRow = std::move(buffers.readyRow_);
    p.memoryOf = std::move(buffers.memoryOf_);
    p.freeMemory = std::move(buffers.freeMemory_);
    p.start(buffers.threads_);
    std::lock_guard<std::mutex> lock(p.mutex);  // the workers read it
    p.drawingThreadCounts = usableProcessors() > p.workers;
}

RowPipeline::~RowPipeline() {
    impl_->stopWorkers();
    keepUntilNextPipeline(impl_->ring, impl_->finishedMemory);
}

const int16_t* RowPipeline::nextRow() {
    Impl& p = *impl_;
    const int index = p.delivered;
    std::unique_lock<std::mutex> lock(p.mutex);
    p.delivered = index + 1;  // the previous row is given back
    if (p.workers > 0) p.giveBack(index - 1);
    if (p.workers == 0 || p.stop.load(std::memory_order_relaxed) || index >= p.plan.rowCount) {
        lock.unlock();
        return p.computeOwn(index);
    }
    // Idle workers are woken when half the ring is free again, or when the row wanted now
    // is not in yet; waking them for every row given back costs more than the rows.
    const bool ready = p.readyRow[index % p.slots] == index;
    const int freeSlots = p.delivered + p.depth - p.nextClaim;
    if (p.idleWorkers > 0 && (!ready || freeSlots >= std::max(1, p.depth / 2)))
        p.workAvailable.notify_all();
    if (!ready) {
        // While the row is not in, this thread counts rows itself, as a worker would, where
        // a processor is left for it: the next row no worker has begun (the one wanted,
        // when the workers are behind).
        // Drawing takes this thread only a small share of a render whose counts are the
        // work, and it would otherwise leave its processor idle.
        while (p.readyRow[index % p.slots] != index && !p.failed &&
               !p.stop.load(std::memory_order_relaxed)) {
            if (p.drawingThreadCounts && p.nextClaim < p.plan.rowCount &&
                p.nextClaim < p.delivered + p.depth) {
                const int claimed = p.claim();
                const int together = p.claimTogether();
                lock.unlock();
                const bool complete = p.computeTogether(claimed, together, &p.stop);
                lock.lock();
                if (complete)
                    for (int i = claimed; i < claimed + together; ++i) p.readyRow[i % p.slots] = i;
                continue;
            }
            p.waitingForRow = index;
            p.rowReady.wait(lock);
            p.waitingForRow = -1;
        }
        if (p.readyRow[index % p.slots] != index) {
            lock.unlock();
            return p.computeOwn(index);
        }
    }
    p.lastFinished = p.finish ? p.finishedOf(index) : nullptr;
    return p.slotOf(index);
}

const uint8_t* RowPipeline::finishedRow() const { return impl_->lastFinished; }

void RowPipeline::cancel() { impl_->stopWorkers(); }

PipelineStats RowPipeline::stats() const {
    const Impl& p = *impl_;
    std::lock_guard<std::mutex> lock(p.mutex);
    PipelineStats stats;
    stats.workers = p.workers;
    stats.threadsRunning = p.running;
    stats.depth = p.depth;
    stats.rowsStarted = p.nextClaim;
    stats.rowsDelivered = p.delivered;
    return stats;
}

}  // namespace quorvane
