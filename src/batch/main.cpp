// quorvane-batch [SCRIPT]: runs the program from a script read from SCRIPT or standard
// input, without a screen. quorvane-batch poster ...: renders a poster (batch/poster_command.h);
// quorvane-batch join ...: joins a poster's parts (batch/join_command.h).
// quorvane-batch movie ...: makes a zoom movie (batch/movie_command.h).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>

#include "batch/command_line.h"
#include "batch/join_command.h"
#include "batch/movie_command.h"
#include "batch/poster_command.h"
#include "batch/runner.h"
#include "batch/script.h"
#include "batch/usage.h"
#include "ui/pipeline_settings.h"

namespace {

// Reads the whole stream. A read the system refuses (a directory given as the script, an
// I/O error) is reported rather than taken for an empty script, and so is a script larger
// than the memory can hold.
bool readAll(std::istream& in, const char* name, std::string& script) {
    errno = 0;
    try {
        script.assign(std::istreambuf_iterator<char>(in), {});
        // Standard input goes through C's stdio, which keeps its read errors to itself.
        if (!in.bad() && !(&in == &std::cin && std::ferror(stdin))) return true;
    } catch (const std::ios_base::failure&) {
    } catch (const std::bad_alloc&) {
        script = std::string();
        std::cerr << "quorvane-batch: cannot read the script " << name
                  << ": the memory for it could not be had\n";
        return false;
    }
    std::cerr << "quorvane-batch: cannot read the script " << name << ": "
              << (errno != 0 ? std::strerror(errno) : "read error") << '\n';
    return false;
}

bool readScript(int argc, char** argv, std::string& script) {
    if (argc < 2 || std::string(argv[1]) == "-") return readAll(std::cin, "from standard input", script);
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "quorvane-batch: cannot read the script " << argv[1] << ": "
                  << std::strerror(errno) << '\n';
        return false;
    }
    return readAll(file, argv[1], script);
}

}  // namespace

int main(int argc, char** argv) {
    // A picture file or a poster that grows past the file size limit, and output into a
    // pipe or socket whose reader has gone, are writes that fail, reported like any other,
    // not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    if (const auto status = quorvane::batch::answerInformationalOption(argc, argv, std::cout))
        return *status;
    if (argc >= 2 && std::string(argv[1]) == "poster")
        return quorvane::batch::posterMain({argv + 2, argv + argc},
                                           quorvane::pipelineOptionsFromEnvironment(std::cerr));
    if (argc >= 2 && std::string(argv[1]) == "join")
        return quorvane::batch::joinMain({argv + 2, argv + argc},
                                         quorvane::pipelineOptionsFromEnvironment(std::cerr));
    if (argc >= 2 && std::string(argv[1]) == "movie")
        return quorvane::batch::movieMain({argv + 2, argv + argc},
                                          quorvane::pipelineOptionsFromEnvironment(std::cerr));
    if (argc >= 2 && quorvane::batch::isUnknownOption(argv[1])) {
        std::cerr << "quorvane-batch: unknown option \"" << argv[1]
                  << "\" (see quorvane-batch --help)\n";
        return 2;
    }
    if (argc > 2) {
        std::cerr << quorvane::batch::usageOf({quorvane::batch::kScriptSynopsis});
        return 2;
    }
    std::string script;
    if (!readScript(argc, argv, script)) return 2;
    quorvane::batch::ParseResult parsed;
    try {
        parsed = quorvane::batch::parseScript(script);
    } catch (const std::bad_alloc&) {
        std::cerr << "quorvane-batch: cannot read the script: the memory for its actions could "
                     "not be had\n";
        return 2;
    }
    if (!parsed.error.empty()) {
        std::cerr << "quorvane-batch: " << parsed.error << '\n';
        return 2;
    }
    quorvane::batch::Runner runner(std::cout, std::cerr,
                                   quorvane::pipelineOptionsFromEnvironment(std::cerr));
    const int status = runner.run(parsed.actions);
    // What `show` printed is the program's output: when it could not be written (a full
    // disk, a closed pipe), the run has not done its work.
    if (!std::cout.flush()) {
        const int error = runner.outputError();
        std::cerr << "quorvane-batch: cannot write standard output"
                  << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
        return 1;
    }
    // The program ends here and leaves its memory (the display's 4 MB and the rest) to the
    // end of the process, which gives it back at once, rather than taking the program apart
    // piece by piece first (0.3 to 0.7 ms after the last render). Nothing is left open: a
    // render closes its picture file as it ends, a snapshot as it is written, and the
    // output has been flushed.
    std::exit(status);
}
