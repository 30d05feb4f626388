#pragma once
// The deep render's pixel counts: the grid of a view carried in arbitrary precision, one
// reference orbit chosen for it, and the counts of each row perturbed against that orbit,
// with every pixel the reference cannot decide counted again against a reference of its
// own row or, at last, directly in arbitrary precision. The counts of a row depend only on
// the grid and the row: not on the instruction set, the thread or the order of the rows.

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/deep/deep_view.h"
#include "engine/deep/orbit.h"
#include "engine/kernel.h"
#include "engine/row_pipeline.h"

namespace quorvane::deep {

// What the render did beyond the plain perturbed pass, for tests and benchmarks.
struct DeepStats {
    int referenceColumn = 0, referenceRow = 0;
    int referenceCount = 0;     // passes of the chosen reference orbit
    long referenceBits = 0;     // the precision it was iterated at
    int referencesTried = 0;    // orbits computed to choose it
    int seriesPasses = 0;       // passes of the reference every pixel skips by its series
    int64_t continuedPixels = 0;  // pixels that outlived a reference, decided in double
    int64_t rowReferences = 0;  // orbits computed for unresolved pixels of a row
    int64_t precisePixels = 0;  // pixels counted with double-double deltas
    int64_t uncertainPixels = 0;  // pixels whose errors may have moved their escape
    int64_t seriesPrecise = 0;    // of these, those counted again in double-double from their series start
    int64_t seriesRecounts = 0;   // of these, those counted again without the series
    int64_t directPixels = 0;   // pixels counted directly in arbitrary precision
    int64_t directRetries = 0;  // of these, those whose first precision fell short
    long directMostBits = 0;    // the most bits a direct count started at
};

// How hard a row works on the pixels its main reference leaves undecided.
struct DeepScanOptions {
    // Orbits a row may compute of its own for them.
    int rowReferences = 4;
    // Samples along each side of the view searched for a second reference.
    int searchSamples = 96;
    // As many as this are counted with double-double deltas at once, without looking for
    // other references first: about the pixels whose double-double counts cost as much as
    // one orbit of a row.
    int preciseRowPixels = 24;
    // Whether the pixels left are counted with double-double deltas before they are counted
    // directly in arbitrary precision (off only to test the direct count).
    bool doubleDouble = true;
    // Rows a thread counts together, so that the uncertain pixels of several rows (mostly
    // one a row, where any) are counted again side by side.
    int rowsTogether = 8;
};

class DeepScan final : public RowSource {
public:
    // Chooses the reference: starting from the centre pixel, a coarse pass over the view
    // finds the pixels that outlive the current reference, and the longest orbit of the
    // two longest lived of those found (by their counts continued in double) becomes the
    // reference, until no sampled pixel outlives it by a longer orbit. The grid must not
    // be refused by deepRefusal.
    //
    // A row counts the few pixels (at most `preciseRowPixels`) that the main reference
    // leaves undecided with double-double deltas against it, and directly in arbitrary
    // precision those that even that cannot decide. When more are left, the same search
    // from the main reference over `searchSamples` pixels along each side, made once, by
    // the first row that needs it, gives a second reference for all such pixels: fine
    // enough to meet the pixels that outlive a reference dying early. Where still more are
    // left, the row computes up to `rowReferences` orbits of its own for them first.
    explicit DeepScan(DeepGrid grid, DeepScanOptions options = {});
    ~DeepScan() override;
    DeepScan(const DeepScan&) = delete;
    DeepScan& operator=(const DeepScan&) = delete;

    const DeepGrid& grid() const;
    // Counts of row `row` (0 .. rows-1), one per column, each from 1 to 32767. Safe to call
    // from several threads at once. With a stop flag the work ends early once the flag is
    // seen set and the result is false: the counts are then incomplete.
    bool rowCounts(SimdPath path, int row, int16_t* counts,
                   const std::atomic<bool>* stop = nullptr) const override;
    // Rows counted together give each the counts rowCounts gives it; their uncertain pixels
    // share the double-double count's lanes.
    int rowsTogether() const override;
    bool rowsCounts(SimdPath path, const int* rows, int16_t* const* counts, int n,
                    const std::atomic<bool>* stop = nullptr) const override;
    DeepStats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::deep
