// quorvane-batch [SCRIPT]: runs the program from a script read from SCRIPT or standard
// input, without a screen.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "batch/runner.h"
#include "batch/script.h"

namespace {

bool readScript(int argc, char** argv, std::string& script) {
    if (argc < 2 || std::string(argv[1]) == "-") {
        script.assign(std::istreambuf_iterator<char>(std::cin), {});
        return true;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "quorvane-batch: cannot read the script " << argv[1] << ": "
                  << std::strerror(errno) << '\n';
        return false;
    }
    script.assign(std::istreambuf_iterator<char>(file), {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: quorvane-batch [SCRIPT]\n";
        return 2;
    }
    std::string script;
    if (!readScript(argc, argv, script)) return 2;
    const quorvane::batch::ParseResult parsed = quorvane::batch::parseScript(script);
    if (!parsed.error.empty()) {
        std::cerr << "quorvane-batch: " << parsed.error << '\n';
        return 2;
    }
    quorvane::batch::Runner runner(std::cout, std::cerr);
    return runner.run(parsed.actions);
}
