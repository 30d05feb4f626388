#pragma once
// The options quorvane-batch answers without running a script: --help and --version.
#include <optional>
#include <ostream>

namespace quorvane::batch {

// When the only argument is -h, --help or --version, prints the help or the version to
// `out` and returns the exit status; otherwise returns nothing, and the argument (if any)
// names the script as before.
std::optional<int> answerInformationalOption(int argc, const char* const* argv, std::ostream& out);

}  // namespace quorvane::batch
