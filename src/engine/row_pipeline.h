#pragma once
// The iteration counts of a render's rows, delivered in scan order to the drawing loop.
//
// Worker threads compute the rows ahead of the drawing, in scan order, into a bounded ring;
// the drawing thread takes them one by one. The counts are those of the scalar loop, bit
// for bit, whatever the number of threads and the instruction set used.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/kernel.h"
#include "engine/untouched_memory.h"

namespace quorvane {

// Counts of a row computed otherwise than by the double kernel from the plan's origin and
// steps: the deep render's. It must give every row the same counts on every instruction
// set and thread, and be safe to call from several threads at once.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual bool rowCounts(SimdPath path, int row, int16_t* counts,
                           const std::atomic<bool>* stop) const = 0;
    // Rows a thread had best count together, one after the other in scan order (a source
    // that shares work between rows, as the deep render's recounts of uncertain pixels do).
    virtual int rowsTogether() const { return 1; }
    // The counts of n rows, rows[i] into counts[i], each what rowCounts gives it; false
    // when stopped (the counts are then incomplete).
    virtual bool rowsCounts(SimdPath path, const int* rows, int16_t* const* counts, int n,
                            const std::atomic<bool>* stop) const {
        for (int i = 0; i < n; ++i)
            if (!rowCounts(path, rows[i], counts[i], stop)) return false;
        return true;
    }
};

// Work on a row's counts done by the thread that counted them, before the row is
// delivered: the colours and the file bytes of a render, which the drawing thread would
// otherwise work out for every row alone. Called from several threads at once, each with
// a row and memory of its own.
class RowFinish {
public:
    virtual ~RowFinish() = default;
    // Works on the counts of row `row` (of the plan), writing to `memory` (the pipeline's
    // bytes for this row, as many as its buffers were made with, 64-byte aligned).
    virtual void finish(int row, const int16_t* counts, int columns, uint8_t* memory) const = 0;
};

// What a render scans: its own copy of the view's origin and steps, the rows in scan
// order and the number of columns of every row.
struct ScanPlan {
    double xstr1 = 0, dx = 0, ystr1 = 0, dy = 0;
    const RowSource* source = nullptr;  // when set, it counts the rows instead
    int firstRow = 0;      // row drawn first
    int step = 1;          // +1 top-down, -1 bottom-up
    int rowCount = 0;      // rows in the scan
    int columns = 0;       // pixels per row
};

// Counts of one row, computed from the plan exactly as the scalar loop computes them.
void computeRowCounts(const ScanPlan& plan, int row, int16_t* counts);

// Scans with fewer pixels than this are computed on the drawing thread: starting threads
// would cost more than they save.
inline constexpr int64_t kMinPixelsForWorkers = 65536;
inline constexpr int kMaxThreads = 1024;

struct PipelineOptions {
    // Worker threads computing rows ahead of the drawing; 0: every row is computed on the
    // drawing thread, in nextRow.
    int threads = 0;
    SimdPath simd = SimdPath::Scalar;
    // Rows that may be computed beyond the row last delivered; 0 picks it from threads.
    int ringDepth = 0;
    int64_t minPixelsForWorkers = kMinPixelsForWorkers;
};

// Workers when none are asked for: one per processor this process may run on but one,
// which is left to the drawing thread (which counts rows too while it waits); one on a
// single processor.
int defaultWorkers();

// The processors this process may run on: fewer than the machine has when it is confined
// to some of them (a container, taskset).
int usableProcessors();

// The default workers and the widest instruction set this processor runs.
PipelineOptions defaultPipelineOptions();

// Worker count and kernel as a program's settings ask for them: a thread count text (a
// whole number of worker threads, 0 to kMaxThreads; null: the default) and an instruction
// set text ("off", "sse2", "avx2" or "avx512"; null: the best available), as the programs
// read them from QUORVANE_THREADS and QUORVANE_SIMD. A value that cannot be used is named
// in a message and the default is taken instead; the caller shows the messages.
struct PipelineSettings {
    PipelineOptions options;
    std::vector<std::string> messages;
};
PipelineSettings settingsFrom(const char* threads, const char* simd, int defaultThreads);

// A snapshot of a pipeline's progress.
struct PipelineStats {
    int workers = 0;         // worker threads started for this pipeline
    int threadsRunning = 0;  // of these, not yet finished
    int depth = 0;           // rows computed ahead of the last delivered row, at most
    int rowsStarted = 0;     // rows whose computation was begun by a worker
    int rowsDelivered = 0;   // calls of nextRow so far
};

// The memory of a pipeline's rows: the ring the workers fill and the row the drawing
// thread computes itself. A render takes it before it changes anything, so that a scan the
// memory cannot hold is refused rather than begun.
class RowBuffers {
public:
    // For a scan of rowCount rows of `columns` pixels, with `finishBytes` for each row's
    // finished form (RowFinish). Throws std::bad_alloc when the memory cannot be had.
    RowBuffers(int columns, int rowCount, const PipelineOptions& options, size_t finishBytes = 0);

private:
    friend class RowPipeline;
    int columns_ = 0, rowCount_ = 0;
    size_t finishBytes_ = 0;  // per row, rounded up to whole 64-byte lines
    int threads_ = 0;  // workers to start; 0 when the rows are computed on the drawing thread
    int depth_ = 0;    // rows the workers may compute ahead
    // The rows' memory is left untouched until a row is written there (untouched_memory.h):
    // zeroing it first took the drawing thread some 2.5 ms for a 1000-column scan on 14
    // workers before any worker could start.
    UntouchedVector<int16_t> ring_;  // depth + 1 slots of `columns` counts
    std::vector<int> readyRow_;      // per place: the row whose counts it holds complete, or -1
    std::vector<int> memoryOf_;      // per place: the memory slot of the row begun there
    std::vector<int> freeMemory_;    // memory slots holding no row
    UntouchedVector<int16_t> own_;   // counts computed on the drawing thread
    // The finished rows: one per ring slot and one for the drawing thread's own row, from
    // the first 64-byte boundary in the vector on.
    UntouchedVector<uint8_t> finished_;
};

class RowPipeline {
public:
    // Takes its buffers itself: throws std::bad_alloc when they cannot be had.
    RowPipeline(const ScanPlan& plan, const PipelineOptions& options);
    // Uses buffers taken beforehand for a scan of the plan's size. With `finish`, every
    // row is finished by the thread that counted it, into buffers made with room for it.
    RowPipeline(const ScanPlan& plan, const PipelineOptions& options, RowBuffers buffers,
                const RowFinish* finish = nullptr);
    // Cancels and waits for the workers: no thread works for the pipeline once it is gone.
    ~RowPipeline();
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Counts of the scan's next row; rows come in scan order, one call per drawn row. The
    // counts stay valid until the next call. Waits while a worker is still computing the
    // row. Calls beyond the scan's rows (or after cancel) compute the row on this thread.
    const int16_t* nextRow();
    // The finished form of the row nextRow returned last (null without a RowFinish); valid
    // as long as its counts are.
    const uint8_t* finishedRow() const;
    // No more rows are wanted: the workers stop at once, also in the middle of a row, and
    // have all ended when cancel returns.
    void cancel();

    PipelineStats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane
