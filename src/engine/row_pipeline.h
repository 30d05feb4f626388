#pragma once
// The iteration counts of a render's rows, delivered in scan order to the drawing loop.

#include <cstdint>
#include <memory>

namespace quorvane {

// What a render scans: its own copy of the view's origin and steps, the rows in scan
// order and the number of columns of every row.
struct ScanPlan {
    double xstr1 = 0, dx = 0, ystr1 = 0, dy = 0;
    int16_t firstRow = 0;  // row drawn first
    int16_t step = 1;      // +1 top-down, -1 bottom-up
    int rowCount = 0;      // rows in the scan
    int columns = 0;       // pixels per row
};

// Counts of one row, computed from the plan exactly as the scalar loop computes them.
void computeRowCounts(const ScanPlan& plan, int16_t row, int16_t* counts);

class RowPipeline {
public:
    explicit RowPipeline(const ScanPlan& plan);
    ~RowPipeline();
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Counts of the scan's next row; rows come in scan order, one call per drawn row.
    const int16_t* nextRow();
    // No more rows are wanted: work ahead is abandoned.
    void cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane
