#pragma once
// quorvane-batch join: puts together the parts of a poster made with poster --part.

#include <string>
#include <vector>

#include "engine/row_pipeline.h"

namespace quorvane::batch {

// Runs the command with the arguments after "join"; `defaults` give the threads that
// deflate a PNG whose parts hold counts. Returns the exit status (as the poster command's).
int joinMain(const std::vector<std::string>& args, const PipelineOptions& defaults);

}  // namespace quorvane::batch
