#include "engine/row_pipeline.h"

#include <vector>

#include "engine/iteration.h"

namespace quorvane {

void computeRowCounts(const ScanPlan& plan, int16_t row, int16_t* counts) {
    const double y0 = plan.ystr1 + static_cast<double>(row) * plan.dy;
    for (int column = 0; column < plan.columns; ++column)
        counts[column] = escapeCount(plan.xstr1 + static_cast<double>(column) * plan.dx, y0);
}

struct RowPipeline::Impl {
    ScanPlan plan;
    int16_t nextRow;
    std::vector<int16_t> counts;
};

RowPipeline::RowPipeline(const ScanPlan& plan)
    : impl_(new Impl{plan, plan.firstRow, std::vector<int16_t>(plan.columns)}) {}

RowPipeline::~RowPipeline() = default;

const int16_t* RowPipeline::nextRow() {
    computeRowCounts(impl_->plan, impl_->nextRow, impl_->counts.data());
    impl_->nextRow = static_cast<int16_t>(impl_->nextRow + impl_->plan.step);
    return impl_->counts.data();
}

void RowPipeline::cancel() {}

}  // namespace quorvane
