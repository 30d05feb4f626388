/*
 * Answers the informational options and turns away unknown arguments. Both functions return an
 * empty optional when start-up may go on, else the status to exit with. The first skips what it
 * does not know, so the toolkit's own options may still be present; the second rejects whatever it
 * finds, so it must run after those are removed.
 */
#include "app/command_line.h"

#include <string_view>

#include "version.h"

namespace quorvane {
namespace {

constexpr std::string_view kHelp = R"(usage: quorvane [OPTION]

Opens the Quorvane fractal explorer: the display window, which shows the picture, and
the control panel, with which you zoom by clicking one point, two corners or by typing a
centre and an amplification, recall the 41 numbered views and save every render as a
24-bit BMP file.

Options:
  -h, --help        print this help and exit
  --version         print the version and exit
The toolkit's own options (such as -platform NAME or -display DISPLAY) are taken too.

Environment:
  QUORVANE_THREADS=N                  compute the rows on N worker threads (0: none)
  QUORVANE_SIMD=off|sse2|avx2|avx512  the row kernel to use
  XDG_PICTURES_DIR                 the folder the Directory box starts with

quorvane-batch runs the same program from a script, without a screen.
See quorvane(1).
)";

}  // namespace

std::optional<int> answerInformationalOption(int argc, const char* const* argv, std::ostream& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "-h" || option == "--help")
            out << kHelp;
        else if (option == "--version")
            out << "quorvane " << kVersion << '\n' << kLicenceNotice;
        else
            continue;
        // The first match ends the scan. The stream remembers an earlier failed write, so help
        // that could not be written out gives 1.
        return out.flush() ? 0 : 1;
    }
    return std::nullopt;
}

std::optional<int> refuseLeftoverArguments(int argc, const char* const* argv, std::ostream& errors) {
    // argv[0] is the program's name, so a count below 2 means nothing is left.
    if (argc < 2) return std::nullopt;
    errors << "quorvane: unknown argument \"" << argv[1] << "\" (see quorvane --help)\n";
    return 2;
}

}  // namespace quorvane
