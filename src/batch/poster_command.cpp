// quorvane-batch poster: the command line, the view it names, the interrupt that stops it
// and the report of how it went.
#include "batch/poster_command.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <regex>

#include "batch/poster_progress.h"
#include "batch/usage.h"
#include "engine/poster.h"
#include "engine/refusal.h"
#include "engine/render.h"
#include "engine/text_forms.h"
#include "export/poster_file.h"
#include "export/poster_part.h"

namespace quorvane::batch {
namespace {

constexpr const char* kHelp =
    "Renders one view as a poster of any size, streamed to FILE row by row.\n"
    "\n"
    "  --size WIDTHxHEIGHT   pixels, each side 1 to 1000000 (one number: a square)\n"
    "  --from PICTURE        the view of a saved picture, read from its file name\n"
    "                        (NAME.picture.width.amplification.Xcentre.Ycentre.BMP)\n"
    "  --centre X,Y          the view's centre (also --center), with\n"
    "  --amplification A     its amplification (relative to the start-up view)\n"
    "  --precision NAME      double (the default: as the program draws) or deep (the true\n"
    "                        picture at any depth, the centre read with all its digits;\n"
    "                        BMP and PNG coloured by the counts above the lowest one)\n"
    "  --threads N           worker threads (0: all on one thread)\n"
    "  --simd NAME           the instruction set: off, sse2, avx2 or avx512\n"
    "  --part K/N            only the K-th of N bands of rows, into FILE.part-K-of-N, for\n"
    "                        quorvane-batch join FILE to put together (K from 1 to N)\n"
    "  -h, --help            this text\n"
    "\n"
    "FILE's extension chooses the format: .bmp (24-bit bitmap), .png (8-bit RGB, the view\n"
    "in its text chunks) or .npy (the iteration counts, NumPy int16, shape (HEIGHT, WIDTH)).\n"
    "The shorter side spans the view's square; the longer side shows more of the plane.\n"
    "Exit status: 0 written, 1 not written (the file could not be opened or would not fit,\n"
    "a write failed, or an interrupt stopped it: the incomplete file is removed), 2 a bad\n"
    "command line.\n";

// The options as typed. An empty optional means the option was not given, which the parsers below
// tell apart from a bad value.
struct CommandLine {
    std::optional<std::string> size, from, centre, amplification, threads, simd, precision, part;
    std::vector<std::string> files;
    bool help = false;
};

// splitArguments writes through these pointers, so `line` must outlive the call. Both spellings of
// the centre option fill the same field.
std::optional<Refusal> parseArguments(const std::vector<std::string>& args, CommandLine& line) {
    return splitArguments(args,
                          {{"--size", &line.size}, {"--from", &line.from}, {"--centre", &line.centre},
                           {"--center", &line.centre}, {"--amplification", &line.amplification},
                           {"--threads", &line.threads}, {"--simd", &line.simd},
                           {"--precision", &line.precision}, {"--part", &line.part}},
                          line.files, line.help);
}

// The view the command line names (in deep precision also its centre's digits).
std::optional<Refusal> parseView(const CommandLine& line, PosterRequest& request) {
    PosterView& view = request.view;
    // Checked before the target is read, because request.deep decides below whether an
    // amplification beyond the double range is accepted.
    if (line.precision && *line.precision != "double" && *line.precision != "deep")
        return Refusal{"--precision \"" + *line.precision + "\" refused: double or deep"};
    // An absent option compares unequal to the text, which makes double the default.
    request.deep = line.precision == "deep";
    NamedTarget target;
    if (std::optional<Refusal> refusal =
            parseTarget("--from", line.from, line.centre, line.amplification, target))
        return refusal;
    // This assigns the whole view, so the wide amplification has to be stored after it or it would
    // be overwritten.
    view = posterViewOfCentre(target.xcenter, target.ycenter, target.amplification);
    if (!target.wideAmplificationText.empty()) {
        // The sentence starts with the picture's name when --from gave the amplification, and with
        // the number itself when it was typed.
        if (!request.deep)
            return Refusal{(line.from ? "\"" + *line.from + "\" names an amplification"
                                      : "amplification " + target.wideAmplificationText + " is") +
                           " beyond the double range: only --precision deep draws it"};
        view.wideAmplification = deep::readWideNumber(target.wideAmplificationText);
        view.amplificationText = target.wideAmplificationText;
    }
    // The centre is kept as text beside the doubles in the view, since a double would round off
    // the digits a deep poster needs.
    request.xcenterText = target.xcenterText;
    request.ycenterText = target.ycenterText;
    return std::nullopt;
}

// `options` arrives holding the program's defaults, copied by posterMain.
std::optional<Refusal> parseOptions(const CommandLine& line, PipelineOptions& options) {
    return parsePipelineOptions(line.threads, line.simd, options);
}

// "K/N" as a part.
std::optional<Refusal> parsePart(const std::optional<std::string>& text,
                                 std::optional<PosterPart>& part) {
    // Without --part the optional stays empty, and posterMain takes that to mean the whole poster.
    if (!text) return std::nullopt;
    const size_t slash = text->find('/');
    // With no slash, substr takes the whole text here and n stays empty, so "3" alone is refused
    // below. "3/8" gives 3 and 8, while "9/8" fails because K exceeds N.
    const auto k = numberOf<int>(text->substr(0, slash));
    const auto n = slash == std::string::npos ? std::nullopt : numberOf<int>(text->substr(slash + 1));
    if (!k || !n || *n < 1 || *k < 1 || *k > *n)
        return Refusal{"--part \"" + *text +
                       "\" refused: give it as K/N, whole numbers with K from 1 to N"};
    part = PosterPart{*k, *n};
    return std::nullopt;
}

// Refuses the command line: the sentence, then the usage.
int refuseCommandLine(const std::string& sentence) {
    // Takes a finished sentence and adds no stop; clauses go through badCommandLine, which ends
    // them first.
    std::fprintf(stderr, "quorvane-batch poster: %s\n%s", sentence.c_str(),
                 usageOf({kPosterSynopsis}).c_str());
    return kPosterBadCommandLine;
}

// A refusal of this command's own, a clause ended here (with no second stop after a typed
// name that ends in one).
int badCommandLine(const std::string& clause) {
    return refuseCommandLine(clause.ends_with('.') ? clause : clause + ".");
}

// Reads the poster's size into the request; when the text is not a size, or the engine
// refuses the size (a whole sentence), refuses the command line and gives its exit status.
std::optional<int> refuseSize(const std::string& text, PosterRequest& request) {
    // The sides are read in 64 bits so that a size too large for int still reaches the engine's
    // check as typed.
    int64_t width = 0, height = 0;
    if (std::optional<Refusal> refusal = parseSides(text, width, height))
        return badCommandLine(refusal->reason);
    if (std::optional<Refusal> refusal = posterSizeRefusal(width, height))
        return refuseCommandLine(refusal->reason);
    // Narrowing to int relies on posterSizeRefusal having accepted both sides just above.
    request.width = static_cast<int>(width);
    request.height = static_cast<int>(height);
    return std::nullopt;
}

// A note for the user when a double poster's neighbouring pixels lie closer than double
// draws faithfully (the picture breaks into blocks, or is one colour): it is written as
// asked, and --precision deep would draw it truly. Empty otherwise.
std::string doubleDepthNote(const PosterRequest& request) {
    PosterGeometry geometry;
    // A deep poster needs no note, and a view that cannot be planned has no pixel spacing to
    // judge. Otherwise planPoster fills in the geometry whose dx and dy are used below.
    if (request.deep || planPoster(request.view, request.width, request.height, geometry)) return {};
    const PosterView& view = request.view;
    const std::string deeper =
        deeperThanFaithfulClause(view.xstr, view.xend, view.ystr, view.yend, geometry.dx, geometry.dy);
    return deeper.empty() ? deeper : "note: this view is " + deeper + ". --precision deep draws it truly.";
}

}  // namespace

// Goes from text to request to file: everything that can be refused is refused with status 2
// before any progress is shown or writing starts. Once a writer has run, the status is 0 or 1
// according to its outcome.
int posterMain(const std::vector<std::string>& args, const PipelineOptions& defaults) {
    CommandLine line;
    if (std::optional<Refusal> refusal = parseArguments(args, line))
        return badCommandLine(refusal->reason);
    // Help is answered before the file and the size are required, so --help works alone.
    if (line.help) {
        std::printf("%s\n%s", usageOf({kPosterSynopsis}).c_str(), kHelp);
        // printf may only fill the buffer; the flush brings out a failed write, which then gives
        // the status for not written.
        return std::fflush(stdout) == 0 ? kPosterWritten : kPosterNotWritten;
    }
    if (line.files.size() != 1) return badCommandLine("give exactly one poster file");
    if (!line.size) return badCommandLine("give the poster's size with --size WIDTHxHEIGHT");
    PosterRequest request;
    request.path = line.files.front();
    // A copy, so that --threads and --simd can change it while the caller's defaults stay as they
    // are.
    PipelineOptions options = defaults;
    std::optional<PosterPart> part;
    // The size is handled apart from the other options because the engine's refusal of it is
    // already a whole sentence, while theirs are clauses that badCommandLine must end.
    if (std::optional<int> status = refuseSize(*line.size, request)) return *status;
    // All three parsers run, from left to right, before the loop looks at any result; when several
    // refuse, the first in this order is reported.
    for (const std::optional<Refusal>& refusal :
         {parseView(line, request), parseOptions(line, options), parsePart(line.part, part)})
        if (refusal) return badCommandLine(refusal->reason);
    // These checks need the finished request, with its path, size, view and precision. Their
    // refusal is printed without the usage text, though the status is still that of a bad command
    // line.
    if (std::optional<Refusal> refusal =
            part ? posterPartRefusal(request, *part) : posterRequestRefusal(request)) {
        std::fprintf(stderr, "quorvane-batch poster: %s\n", refusal->reason.c_str());
        return kPosterBadCommandLine;
    }
    // A part counts progress against its own band of rows, so its bar fills up even though the
    // band is a fraction of the poster's height.
    const int rows = part ? posterPartBand(request.width, request.height, part->k, part->n).rows()
                          : request.height;
    const int passes = part ? 1 : posterPasses(request);
    PosterProgress progress(stderr, ::isatty(STDERR_FILENO) == 1, rows, passes);
    // Set up before writing begins and kept until the function returns; both writers are handed
    // the address of the interrupted flag.
    InterruptGuard guard;
    // The one-argument update reports rows of the last pass, the one that writes.
    const auto rowDone = [&](int written) { progress.update(written); };
    // Rows reported here belong to pass 1, which counts without writing. This `rows` hides the
    // total above.
    const auto counted = [&](int rows) { progress.update(1, rows); };
    const PosterOutcome outcome =
        part ? writePosterPart(request, *part, options, &interrupted, rowDone)
             : writePoster(request, options, &interrupted, rowDone, counted);
    // Ends the bar's line first, so that the outcome starts on a line of its own.
    progress.finish();
    std::fprintf(stderr, "quorvane-batch poster: %s\n", outcome.message.c_str());
    // The note speaks of a picture that exists, so it is printed only after a poster was written;
    // it does not change the exit status.
    if (const std::string note = doubleDepthNote(request);
        !note.empty() && outcome.status == PosterOutcome::Status::Written)
        std::fprintf(stderr, "quorvane-batch poster: %s\n", note.c_str());
    return outcome.status == PosterOutcome::Status::Written ? kPosterWritten : kPosterNotWritten;
}

}  // namespace quorvane::batch
