#pragma once
// quorvane-batch movie: a zoom movie from the start-up view into a target, from the
// command line.

#include <string>
#include <vector>

#include "engine/row_pipeline.h"

namespace quorvane::batch {

// Exit statuses of the movie command.
inline constexpr int kMovieWritten = 0, kMovieNotWritten = 1, kMovieBadCommandLine = 2;

// Runs the command with the arguments after "movie"; `defaults` are the workers and the
// instruction set the program would use. Returns the exit status.
int movieMain(const std::vector<std::string>& args, const PipelineOptions& defaults);

}  // namespace quorvane::batch
