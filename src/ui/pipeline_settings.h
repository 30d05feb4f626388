#pragma once
// The iteration settings a program takes from its environment: QUORVANE_THREADS (worker
// threads) and QUORVANE_SIMD (instruction set). Both programs read them once, in main,
// and hand them to the program; the engine itself reads no environment.

#include <iosfwd>

#include "engine/row_pipeline.h"

namespace quorvane {

// The settings of this process; a value that cannot be used is named on `errors`.
PipelineOptions pipelineOptionsFromEnvironment(std::ostream& errors);

}  // namespace quorvane
