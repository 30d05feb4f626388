#pragma once
// The command line of the desktop program: --help and --version, answered before any
// window or display connection exists, and the refusal of arguments it does not take.
#include <optional>
#include <ostream>

namespace quorvane {

// When an argument is -h, --help or --version, prints the help or the version to `out`
// and returns the exit status.
std::optional<int> answerInformationalOption(int argc, const char* const* argv, std::ostream& out);

// The exit status for arguments left after the toolkit took its own (such as -platform):
// nothing when there are none, else 2 after naming the first on `errors`.
std::optional<int> refuseLeftoverArguments(int argc, const char* const* argv, std::ostream& errors);

}  // namespace quorvane
