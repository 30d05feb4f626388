// quorvane-batch movie: the command line, the interrupt that stops it and the report of
// how it went.
#include "batch/movie_command.h"

#include <unistd.h>

#include <cstdio>

#include "batch/command_options.h"
#include "batch/movie_progress.h"
#include "batch/usage.h"
#include "engine/poster.h"
#include "export/movie/movie_writer.h"

namespace quorvane::batch {
namespace {

// The defaults in brackets are only text. An option not given leaves its field of the settings
// untouched, so these numbers must follow the initial values there.
constexpr const char* kHelp =
    "Makes a zoom movie from the start-up view into the target, its centre fixed at the\n"
    "target's centre, one doubling of the amplification every octave, then holds the target.\n"
    "\n"
    "  --to PICTURE          the target: a saved picture's view, read from its file name\n"
    "                        (NAME.picture.width.amplification.Xcentre.Ycentre.BMP)\n"
    "  --centre X,Y          the target's centre (also --center), with\n"
    "  --amplification A     its amplification (at least 1)\n"
    "  --size WIDTHxHEIGHT   the frame size (1920x1080)\n"
    "  --fps N               frames per second (60)\n"
    "  --octave-seconds S    seconds of each doubling of the amplification (1)\n"
    "  --hold-seconds S      seconds the target is held at the end (2)\n"
    "  --precision NAME      auto (double while it draws faithfully, then deep), double or deep\n"
    "  --threads N           worker threads (0: all on one thread)\n"
    "  --simd NAME           the instruction set: off, sse2, avx2 or avx512\n"
    "  --part K/N            render only keyframes K, K+N, K+2N, ... into the keyframe folder\n"
    "                        and make no movie (one machine's share; the movie made after\n"
    "                        all parts finds them there)\n"
    "  -h, --help            this text\n"
    "\n"
    "OUT's extension chooses the output: .mp4 (H.264), .mkv (H.264), .webm (VP9), or a\n"
    "folder (a name ending in / or without an extension) of PNG frames 000000.png on.\n"
    "Encoding runs the ffmpeg program ($QUORVANE_FFMPEG, else ffmpeg on the PATH).\n"
    "The keyframes are kept in OUT.keyframes/: a movie made again (stopped, or at another\n"
    "frame rate, length or a smaller size) renders only the keyframes missing there.\n"
    "Exit status: 0 written, 1 not written (no encoder, a file or folder that cannot be\n"
    "written, an encoder error, or an interrupt stopped it: the keyframes done are kept, no\n"
    "movie is left), 2 a bad command line.\n";

// The options' texts as typed. An empty optional means the option was not given, which the parsers
// below take as leaving the default alone.
struct CommandLine {
    std::optional<std::string> to, centre, amplification, size, fps, octave, hold, precision,
        threads, simd, part;
    std::vector<std::string> files;
    bool help = false;
};

// Both spellings of the centre write to one field, so the later one wins. A value in the next word
// may start with one dash, as in "--centre -0.5,0", but one starting with two needs the "=" form.
std::optional<Refusal> parseArguments(const std::vector<std::string>& args, CommandLine& line) {
    return splitArguments(args,
                          {{"--to", &line.to}, {"--centre", &line.centre}, {"--center", &line.centre},
                           {"--amplification", &line.amplification}, {"--size", &line.size},
                           {"--fps", &line.fps}, {"--octave-seconds", &line.octave},
                           {"--hold-seconds", &line.hold}, {"--precision", &line.precision},
                           {"--threads", &line.threads}, {"--simd", &line.simd}, {"--part", &line.part}},
                          line.files, line.help);
}

std::optional<Refusal> parseSettings(const CommandLine& line, movie::MovieSettings& settings) {
    if (line.size) {
        int64_t width = 0, height = 0;
        if (std::optional<Refusal> refusal = parseSides(*line.size, width, height)) return refusal;
        // The division rounds down, so a side within the limit still fits kMaxPosterSide once
        // multiplied by kOversize.
        const int64_t limit = kMaxPosterSide / movie::kOversize;
        // The range is tested on the 64-bit numbers, before the casts to int below could cut a
        // large side down to a different one.
        if (width < 1 || height < 1 || width > limit || height > limit)
            return Refusal{"size \"" + *line.size + "\" refused: each side must be 1 to " + std::to_string(limit) + " pixels"};
        settings.width = static_cast<int>(width);
        settings.height = static_cast<int>(height);
    }
    if (line.fps) {
        // Only the form is tested here: "29.97" is refused because reading stops at the point.
        const auto fps = numberOf<int>(*line.fps);
        if (!fps) return Refusal{"--fps \"" + *line.fps + "\" refused: a whole number of frames per second"};
        settings.fps = *fps;
    }
    // Each pair ties an option's text to the setting it fills, so that both lengths of time share
    // one reading and one message. The pointers refer to the caller's objects and are used only
    // within this call.
    const std::pair<const std::optional<std::string>*, double*> seconds[] = {
        {&line.octave, &settings.octaveSeconds}, {&line.hold, &settings.holdSeconds}};
    for (const auto& [text, value] : seconds) {
        if (!*text) continue;
        // numberOf refuses infinities and NaN for floating types, so "inf" does not get into the
        // settings.
        const auto read = numberOf<double>(**text);
        if (!read) return Refusal{"\"" + **text + "\" refused: seconds must be a finite number"};
        *value = *read;
    }
    return std::nullopt;
}

std::optional<Refusal> parsePrecision(const CommandLine& line, movie::MoviePrecision& precision) {
    if (!line.precision || *line.precision == "auto") precision = movie::MoviePrecision::Auto;
    else if (*line.precision == "double") precision = movie::MoviePrecision::Double;
    else if (*line.precision == "deep") precision = movie::MoviePrecision::Deep;
    else return Refusal{"--precision \"" + *line.precision + "\" refused: auto, double or deep"};
    return std::nullopt;
}

// Giving the option at all also turns the request into one for keyframes only. K counts from 1, so
// "2/5" is the second of five shares.
std::optional<Refusal> parsePart(const CommandLine& line, movie::MovieRequest& request) {
    if (!line.part) return std::nullopt;
    const size_t slash = line.part->find('/');
    const auto k = numberOf<int>(line.part->substr(0, slash));
    // Without a slash the second number must be ruled out by hand: npos + 1 wraps to 0, so substr
    // would return the whole text and "3" would pass as 3/3. In "2/5/8" the rest "5/8" is not a
    // whole number and is refused.
    const auto n = slash == std::string::npos ? std::nullopt : numberOf<int>(line.part->substr(slash + 1));
    if (!k || !n || *n < 1 || *k < 1 || *k > *n)
        return Refusal{"--part \"" + *line.part + "\" refused: give it as K/N with 1 <= K <= N"};
    request.keyframesOnly = true;
    request.part = *k;
    request.parts = *n;
    return std::nullopt;
}

// The view is read into a local target first, so the request is touched only when the whole view
// was accepted.
std::optional<Refusal> parseTargetOf(const CommandLine& line, movie::MovieRequest& request) {
    NamedTarget target;
    if (std::optional<Refusal> refusal = parseTarget("--to", line.to, line.centre, line.amplification, target))
        return refusal;
    request.xcenter = target.xcenter;
    request.ycenter = target.ycenter;
    // For a text such as "1e400" this double is infinite and the wide text is set, so the value is
    // replaced below by one that can hold it. For "1e300" the wide text is empty and the double
    // stays.
    request.amplification = target.amplification;
    // A deep target's amplification may be beyond the doubles' range.
    if (!target.wideAmplificationText.empty())
        if (std::optional<Amplification> wide = Amplification::beyondDoubles(target.wideAmplificationText))
            request.amplification = *std::move(wide);
    // The texts go along with the doubles because they keep digits of the centre that a double
    // would round away.
    request.xcenterText = target.xcenterText;
    request.ycenterText = target.ycenterText;
    return std::nullopt;
}

// Refuses the command line with a clause of this command's own, ended here (with no second
// stop after a typed name that ends in one), and the usage after it.
int badCommandLine(const std::string& clause) {
    const char* stop = clause.ends_with('.') ? "" : ".";
    std::fprintf(stderr, "quorvane-batch movie: %s%s\n%s", clause.c_str(), stop, usageOf({kMovieSynopsis}).c_str());
    return kMovieBadCommandLine;
}

}  // namespace

// The command line is split, then parsed, then judged as a whole request, and only then does the
// work start. Every refusal up to there returns the bad command line status.
int movieMain(const std::vector<std::string>& args, const PipelineOptions& defaults) {
    CommandLine line;
    if (std::optional<Refusal> refusal = parseArguments(args, line))
        return badCommandLine(refusal->reason);
    // The help is answered only after the whole line was split, so an unknown option beside it is
    // still refused, while a missing file or a bad value is not looked at.
    if (line.help) {
        std::printf("%s\n%s", usageOf({kMovieSynopsis}).c_str(), kHelp);
        return std::fflush(stdout) == 0 ? kMovieWritten : kMovieNotWritten;
    }
    if (line.files.size() != 1) return badCommandLine("give exactly one movie file or folder");
    movie::MovieRequest request;
    request.path = line.files.front();
    PipelineOptions options = defaults;
    // The braced list is evaluated in full, from left to right, before the loop starts. Every
    // parser therefore runs even when an earlier one refused, and none may rely on another's
    // success; the first refusal in this order is the one reported. A partly filled request is
    // then dropped.
    for (const std::optional<Refusal>& refusal :
         {parseTargetOf(line, request), parseSettings(line, request.settings),
          parsePrecision(line, request.precision), parsePart(line, request),
          parsePipelineOptions(line.threads, line.simd, options)})
        if (refusal) return badCommandLine(refusal->reason);
    // This check sees the fields together, after all of them are set. Its reason is printed as it
    // comes, without the added stop and the usage.
    if (std::optional<Refusal> refusal = movie::movieRequestRefusal(request)) {
        std::fprintf(stderr, "quorvane-batch movie: %s\n", refusal->reason.c_str());
        return kMovieBadCommandLine;
    }
    MovieProgressReport progress(stderr, ::isatty(STDERR_FILENO) == 1);
    // The guard must stand before the movie starts and live until it has ended: while it does, an
    // interrupt only sets the flag whose address is passed below. Its destructor puts the earlier
    // signal actions back on return.
    InterruptGuard guard;
    const movie::MovieOutcome outcome = movie::writeMovie(
        request, options, &interrupted, [&](const movie::MovieProgress& p) { progress.update(p); });
    // The progress and the closing message share standard error, so the progress is ended before
    // the message is printed.
    progress.finish();
    std::fprintf(stderr, "quorvane-batch movie: %s\n", outcome.message.c_str());
    return outcome.status == movie::MovieOutcome::Status::Written ? kMovieWritten : kMovieNotWritten;
}

}  // namespace quorvane::batch
