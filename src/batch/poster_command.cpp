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
#include <regex>

#include "batch/poster_progress.h"
#include "batch/usage.h"
#include "engine/poster.h"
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

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onInterrupt(int) { interrupted.store(true); }

// Sets the interrupt flag on SIGINT, SIGTERM and SIGHUP (a closed terminal, taken as
// SIGTERM) while it lives; a signal the program was started to ignore (a hangup under
// nohup, an interrupt in a shell's background job) stays ignored. (SIGXFSZ and SIGPIPE are ignored by the program's main, so that a write past
// the file size limit or into a closed pipe fails as any write does.)
class PosterSignalGuard {
public:
    PosterSignalGuard() {
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        for (size_t k = 0; k < std::size(kSignals); ++k) {
            sigaction(kSignals[k], nullptr, &old_[k]);
            if (old_[k].sa_handler == SIG_IGN) continue;
            sigaction(kSignals[k], &action, nullptr);
        }
    }
    ~PosterSignalGuard() {
        for (size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], &old_[k], nullptr);
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[std::size(kSignals)] {};
};

// A whole text as one number of the type, or nothing.
template <typename Number>
std::optional<Number> numberOf(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value)) return std::nullopt;
    return value;
}

struct CommandLine {
    std::optional<std::string> size, from, centre, amplification, threads, simd, precision, part;
    std::vector<std::string> files;
    bool help = false;
};

// Splits the arguments into options and file names; the empty text, or what is wrong.
std::string parseArguments(const std::vector<std::string>& args, CommandLine& line) {
    const std::pair<const char*, std::optional<std::string> CommandLine::*> valued[] = {
        {"--size", &CommandLine::size},       {"--from", &CommandLine::from},
        {"--centre", &CommandLine::centre},   {"--center", &CommandLine::centre},
        {"--amplification", &CommandLine::amplification},
        {"--threads", &CommandLine::threads}, {"--simd", &CommandLine::simd},
        {"--precision", &CommandLine::precision}, {"--part", &CommandLine::part}};
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
            line.files.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        bool known = false;
        for (const auto& [option, member] : valued) {
            if (name != option) continue;
            known = true;
            if (equals != std::string::npos) {
                line.*member = arg.substr(equals + 1);
            } else if (k + 1 < args.size() && args[k + 1].compare(0, 2, "--") != 0) {
                line.*member = args[++k];
            } else {
                return "option " + name + " needs a value";
            }
        }
        if (!known) return "unknown option " + name;
    }
    return {};
}

std::string parseSize(const std::string& text, int& width, int& height) {
    const size_t by = text.find_first_of("xX");
    const auto w = numberOf<int64_t>(text.substr(0, by));
    const auto h = by == std::string::npos ? w : numberOf<int64_t>(text.substr(by + 1));
    if (!w || !h) return "size \"" + text + "\" refused: give it as WIDTHxHEIGHT in whole pixels";
    if (std::string refusal = posterSizeRefusal(*w, *h); !refusal.empty()) return refusal;
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return {};
}

// The view the command line names (in deep precision also its centre's digits); the
// empty text, or what is wrong.
std::string parseView(const CommandLine& line, PosterRequest& request) {
    PosterView& view = request.view;
    if (line.precision && *line.precision != "double" && *line.precision != "deep")
        return "--precision \"" + *line.precision + "\" refused: double or deep";
    request.deep = line.precision == "deep";
    if (line.from && (line.centre || line.amplification))
        return "give either --from or --centre and --amplification, not both";
    if (line.from) {
        const std::optional<NamedView> named = viewFromPictureName(*line.from);
        if (!named)
            return "\"" + *line.from + "\" does not name a view: a picture's name ends in "
                   ".picture.width.amplification.Xcentre.Ycentre.BMP";
        view = posterViewOfCentre(named->xcenter, named->ycenter, named->amplification);
        request.xcenterText = named->xcenterText;
        request.ycenterText = named->ycenterText;
        return named->amplification == 0 ? "amplification 0 refused: the view is divided by it"
                                         : "";
    }
    if (!line.centre || !line.amplification)
        return "give the view with --from PICTURE or with --centre X,Y and --amplification A";
    const size_t comma = line.centre->find(',');
    const auto x = numberOf<double>(line.centre->substr(0, comma));
    const auto y = comma == std::string::npos ? std::nullopt
                                              : numberOf<double>(line.centre->substr(comma + 1));
    if (!x || !y) return "centre \"" + *line.centre + "\" refused: give it as X,Y, two finite numbers";
    const auto a = numberOf<double>(*line.amplification);
    if (!a || *a == 0)
        return "amplification \"" + *line.amplification +
               "\" refused: it must be a finite number other than 0";
    view = posterViewOfCentre(*x, *y, *a);
    request.xcenterText = line.centre->substr(0, comma);
    request.ycenterText = line.centre->substr(comma + 1);
    return {};
}

std::string parseOptions(const CommandLine& line, PipelineOptions& options) {
    if (line.threads) {
        const auto threads = numberOf<int>(*line.threads);
        if (!threads || *threads < 0 || *threads > kMaxThreads)
            return "--threads \"" + *line.threads + "\" refused: a whole number from 0 to " +
                   std::to_string(kMaxThreads);
        options.threads = *threads;
    }
    if (line.simd) {
        const std::optional<SimdPath> path = simdPathNamed(*line.simd);
        if (!path) return "--simd \"" + *line.simd + "\" refused: off, sse2, avx2 or avx512";
        if (!simdPathAvailable(*path))
            return "--simd " + *line.simd + " refused: this processor cannot run it";
        options.simd = *path;
    }
    return {};
}

// `what` is a sentence without its full stop, or one of the engine's refusals, which end
// in one already.
// "K/N" as a part; the empty text, or what is wrong.
std::string parsePart(const std::optional<std::string>& text, std::optional<PosterPart>& part) {
    if (!text) return {};
    const size_t slash = text->find('/');
    const auto k = numberOf<int>(text->substr(0, slash));
    const auto n = slash == std::string::npos ? std::nullopt : numberOf<int>(text->substr(slash + 1));
    if (!k || !n || *n < 1 || *k < 1 || *k > *n)
        return "--part \"" + *text + "\" refused: give it as K/N, whole numbers with K from 1 to N";
    part = PosterPart{*k, *n};
    return {};
}

int badCommandLine(const std::string& what) {
    const char* stop = what.ends_with('.') ? "" : ".";
    std::fprintf(stderr, "quorvane-batch poster: %s%s\n%s", what.c_str(), stop,
                 usageOf({kPosterSynopsis}).c_str());
    return kPosterBadCommandLine;
}

}  // namespace

std::optional<NamedView> viewFromPictureName(const std::string& path) {
    static const std::string number = "([-+]?[0-9]+(?:\\.[0-9]+)?(?:[eE][-+]?[0-9]+)?)";
    // The shortest prefix: a whole picture number and width, the amplification as
    // everything up to ".X" (it may have a fraction).
    static const std::regex name("^.*?\\.[-+]?[0-9]+\\.[0-9]+\\." + number + "\\.X" + number +
                                     "\\.Y" + number + "\\.BMP$",
                                 std::regex::icase);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::smatch match;
    if (!std::regex_match(base, match, name)) return std::nullopt;
    NamedView view;
    view.amplification = readNumber(match[1].str());
    view.xcenter = readNumber(match[2].str());
    view.ycenter = readNumber(match[3].str());
    view.xcenterText = match[2].str();
    view.ycenterText = match[3].str();
    return view;
}

int posterMain(const std::vector<std::string>& args, const PipelineOptions& defaults) {
    CommandLine line;
    if (std::string error = parseArguments(args, line); !error.empty()) return badCommandLine(error);
    if (line.help) {
        std::printf("%s\n%s", usageOf({kPosterSynopsis}).c_str(), kHelp);
        return std::fflush(stdout) == 0 ? kPosterWritten : kPosterNotWritten;
    }
    if (line.files.size() != 1) return badCommandLine("give exactly one poster file");
    if (!line.size) return badCommandLine("give the poster's size with --size WIDTHxHEIGHT");
    PosterRequest request;
    request.path = line.files.front();
    PipelineOptions options = defaults;
    std::optional<PosterPart> part;
    for (const std::string& error : {parseSize(*line.size, request.width, request.height),
                                     parseView(line, request), parseOptions(line, options),
                                     parsePart(line.part, part)})
        if (!error.empty()) return badCommandLine(error);
    if (std::string refusal = part ? posterPartRefusal(request, *part) : posterRequestRefusal(request);
        !refusal.empty()) {
        std::fprintf(stderr, "quorvane-batch poster: %s\n", refusal.c_str());
        return kPosterBadCommandLine;
    }
    const int rows = part ? posterPartBand(request.width, request.height, part->k, part->n).rows()
                          : request.height;
    PosterProgress progress(stderr, ::isatty(STDERR_FILENO) == 1, rows);
    PosterSignalGuard guard;
    const auto rowDone = [&](int written) { progress.update(written); };
    const PosterOutcome outcome =
        part ? writePosterPart(request, *part, options, &interrupted, rowDone)
             : writePoster(request, options, &interrupted, rowDone);
    progress.finish();
    std::fprintf(stderr, "quorvane-batch poster: %s\n", outcome.message.c_str());
    return outcome.status == PosterOutcome::Status::Written ? kPosterWritten : kPosterNotWritten;
}

}  // namespace quorvane::batch
