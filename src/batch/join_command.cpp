// quorvane-batch join: the command line, and the report of how the join went.
#include "batch/join_command.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "batch/poster_command.h"
#include "batch/usage.h"
#include "export/poster_part.h"

namespace quorvane::batch {
namespace {

// Printed after the usage line. The statuses told here are returned through the poster command's
// constants, so the text and those constants must agree.
constexpr const char* kHelp =
    "Puts together the parts of a poster made with quorvane-batch poster --part K/N FILE,\n"
    "without rendering anything: FILE is then byte for byte the poster one process writes.\n"
    "Given FILE, it takes every FILE.part-K-of-N beside it; given the parts, those.\n"
    "\n"
    "  --threads N           threads that deflate a deep PNG's rows (0: one thread)\n"
    "  -h, --help            this text\n"
    "\n"
    "All N parts must be there, once each, undamaged, of the same poster and made by this\n"
    "version; else nothing is written and the message names the part. The parts are kept.\n"
    "Exit status: 0 joined, 1 not joined (a part missing, damaged or foreign, or FILE could\n"
    "not be written: no file is left), 2 a bad command line.\n";

// `what` is a clause without its final stop, which is added here. The status is returned so that a
// caller can refuse and leave in one statement.
int badCommandLine(const std::string& what) {
    std::fprintf(stderr, "quorvane-batch join: %s.\n%s", what.c_str(),
                 usageOf({kJoinSynopsis}).c_str());
    return kPosterBadCommandLine;
}

}  // namespace

// The arguments are read once from left to right and the first decisive one wins: "--help --bogus"
// prints the help, "--bogus --help" is refused.
int joinMain(const std::vector<std::string>& args, const PipelineOptions& defaults) {
    PipelineOptions options = defaults;
    std::vector<std::string> files;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n%s", usageOf({kJoinSynopsis}).c_str(), kHelp);
            return std::fflush(stdout) == 0 ? kPosterWritten : kPosterNotWritten;
        }
        // rfind from position 0 matches only a prefix, so "--threadsX" falls through to the
        // unknown options.
        if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
            std::string value;
            // 10 is the length of "--threads=", so "--threads=8" leaves "8". A last "--threads"
            // with nothing after it leaves the value empty, which is refused below.
            if (arg != "--threads") value = arg.substr(10);
            else if (k + 1 < args.size()) value = args[++k];
            int threads = -1;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
            // from_chars stops at the first character that is no digit: "8x" reads 8 but ends
            // early, and is refused for that. "-1" reads whole and is refused by the range.
            if (error != std::errc() || end != value.data() + value.size() || value.empty() ||
                threads < 0 || threads > kMaxThreads)
                return badCommandLine("--threads \"" + value + "\" refused: a whole number from 0 to " +
                                      std::to_string(kMaxThreads));
            options.threads = threads;
        } else if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
            // A lone "--" and words with a single dash are not options here; they count as file
            // names.
            return badCommandLine("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return badCommandLine("give the poster FILE or its parts");
    std::string poster = files.front();
    std::vector<std::string> parts;
    // The first file decides which form the command line has: if it is named as a part, all the
    // others must be parts of the same poster.
    if (const auto named = posterOfPartPath(files.front())) {
        poster = named->first;
        for (const std::string& file : files) {
            const auto part = posterOfPartPath(file);
            if (!part || part->first != poster)
                return badCommandLine("\"" + file + "\" is not named as a part of \"" + poster +
                                      "\" (" + poster + ".part-K-of-N)");
        }
        // In the other form `parts` stays empty, which tells the join to look for the parts beside
        // the poster.
        parts = files;
    } else if (files.size() > 1) {
        return badCommandLine("give the poster FILE alone, or only its parts");
    }
    // The outcome's message goes to standard error whether or not the join succeeded; only the
    // status tells the two apart.
    const PosterOutcome outcome = joinPosterParts(poster, parts, options);
    std::fprintf(stderr, "quorvane-batch join: %s\n", outcome.message.c_str());
    return outcome.status == PosterOutcome::Status::Written ? kPosterWritten : kPosterNotWritten;
}

}  // namespace quorvane::batch
