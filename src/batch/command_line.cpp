/*
 * Answers the informational options and tells an unknown option from a script's name, before any
 * script is read. The help is the usage lines of the four commands followed by one fixed block;
 * the version comes with the licence notice. The main program asks for the informational answer
 * first and tests for an unknown option only afterwards, so both functions must name the same
 * three spellings.
 */
#include "batch/command_line.h"

#include <string>
#include <string_view>

#include "batch/usage.h"
#include "version.h"

namespace quorvane::batch {
namespace {

// What follows the usage lines.
constexpr std::string_view kHelp = R"(
Runs the Quorvane fractal explorer without a screen, from a script of the actions a user
would take: one action a line, read from the file SCRIPT, or from standard input when
SCRIPT is "-" or not given. The whole script is checked before the first action runs.

Actions:
  type NAME TEXT    replace the text of the box NAME by TEXT (all after one space)
  press X Y         press the left button on the display at X, Y
  dblclick X Y      double-click the display at X, Y
  click NAME        click Command_Start, Command_End, LFIO or LDeep
  show              print the control panel, one NAME=TEXT line per control
  snapshot FILE     write what the display shows as a 24-bit BMP file
  wheel X Y N       N notches of the mouse wheel at X, Y (forward N > 0 zooms in by 2^N)
  drag X1 Y1 X2 Y2  drag on the display: the two corners of a zoom
  back, forward     the picture number one lower / higher, then Start
  during K ACTION   run ACTION in the event pump of a render, after K more rows
Lines that are empty or start with "#" do nothing. What the desktop program would show
on its message line goes to standard error.

The poster command renders one view at any size, up to 1000000 x 1000000 pixels, into a
BMP, PNG or NPY file (quorvane-batch poster --help tells more); with --part K/N only the
K-th of N bands of rows, which quorvane-batch join FILE puts together once all are made
(quorvane-batch join --help). The movie command makes a zoom movie from the start-up
view into a target, encoded by ffmpeg (quorvane-batch movie --help tells more).

Options:
  -h, --help        print this help and exit
  --version         print the version and exit

Environment:
  QUORVANE_THREADS=N                  compute the rows on N worker threads (0: none)
  QUORVANE_SIMD=off|sse2|avx2|avx512  the row kernel to use

Exit status: 0 when the script has run (or End ended it); 1 when what show printed could
not be written to standard output; 2 for a bad line, with its number, or a script that
cannot be read.

See quorvane-batch(1).
)";

}  // namespace

std::optional<int> answerInformationalOption(int argc, const char* const* argv, std::ostream& out) {
    // Exactly one argument counts. With "--help extra" argc is 3 and nothing is printed here;
    // isUnknownOption does not claim "--help" either, so the main program refuses the extra
    // argument with the usage line and status 2.
    if (argc != 2) return std::nullopt;
    const std::string_view option = argv[1];
    if (option == "-h" || option == "--help")
        out << usageOf({kScriptSynopsis, kPosterSynopsis, kJoinSynopsis, kMovieSynopsis}) << kHelp;
    else if (option == "--version")
        out << "quorvane-batch " << kVersion << '\n' << kLicenceNotice;
    else
        return std::nullopt;
    // The flush pushes the buffered text out now, so that a failed write shows in the stream's
    // state and gives 1 instead of 0.
    return out.flush() ? 0 : 1;
}

bool isUnknownOption(std::string_view argument) {
    // The size test comes first: it keeps argument[0] off an empty argument and lets "-" pass as a
    // script's name.
    return argument.size() > 1 && argument[0] == '-' && argument != "-h" &&
           argument != "--help" && argument != "--version";
}

}  // namespace quorvane::batch
