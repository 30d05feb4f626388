#pragma once
// The options quorvane-batch answers without running a script: --help and --version.
#include <optional>
#include <ostream>
#include <string_view>

namespace quorvane::batch {

// When the only argument is -h, --help or --version, prints the help or the version to
// `out` and returns the exit status; otherwise returns nothing, and the argument (if any)
// names the script as before.
std::optional<int> answerInformationalOption(int argc, const char* const* argv, std::ostream& out);

// Whether the first argument is an option this command does not know, rather than the
// script's name ("-" alone is standard input; a script whose name starts with "-" is given
// as ./-name).
bool isUnknownOption(std::string_view argument);

}  // namespace quorvane::batch
