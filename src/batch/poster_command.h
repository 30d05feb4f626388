#pragma once
// quorvane-batch poster: renders one view as a poster file from the command line.

#include <optional>
#include <string>
#include <vector>

#include "batch/command_options.h"
#include "engine/row_pipeline.h"

namespace quorvane::batch {

// Exit statuses of the poster command.
inline constexpr int kPosterWritten = 0, kPosterNotWritten = 1, kPosterBadCommandLine = 2;

// Runs the command with the arguments after "poster"; `defaults` are the workers and the
// instruction set the program would use. Returns the exit status.
int posterMain(const std::vector<std::string>& args, const PipelineOptions& defaults);

}  // namespace quorvane::batch
