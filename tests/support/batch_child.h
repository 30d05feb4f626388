#pragma once
// Runs the real quorvane-batch in a child process, the way a user's shell would, and
// keeps what it printed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace quorvane::testing {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcome {
    int status = -1;  // exit status, or 128 + the signal that ended the program
    std::string out, err;
};

// Exit statuses of a child that never reached the program.
inline constexpr int kChildSetupFailed = 125, kCannotRun = 126;

// Runs quorvane-batch with the arguments `args` with `dir` as its working directory.
// `prepare` runs in the child first (limits, another user) and returns 0, or the status to
// give up with; standard output goes to `output` when one is named. A program that hangs
// is ended by an alarm after a minute and shows as status 128 + SIGALRM.
inline Outcome runBatchArgs(const std::vector<std::string>& args, const std::filesystem::path& dir,
                            const std::function<int()>& prepare = {},
                            const char* output = nullptr) {
    const std::filesystem::path logs = dir / ".run";
    std::filesystem::create_directories(logs);
    std::vector<char*> argv{const_cast<char*>(QUORVANE_BATCH_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = ::open(output ? output : (logs / "out.txt").c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((logs / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(kChildSetupFailed);
        if (prepare)
            if (const int status = prepare(); status != 0) _exit(status);
        if (chdir(dir.c_str()) != 0) _exit(kCannotRun);
        alarm(60);
        execv(QUORVANE_BATCH_PATH, argv.data());
        _exit(kCannotRun);
    }
    Outcome outcome;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(logs / "out.txt");
    outcome.err = readFile(logs / "err.txt");
    std::filesystem::remove_all(logs);
    return outcome;
}

// Runs quorvane-batch on the script file `scriptPath`, as runBatchArgs does.
inline Outcome runBatchChild(const std::string& scriptPath, const std::filesystem::path& dir,
                             const std::function<int()>& prepare = {},
                             const char* output = nullptr) {
    return runBatchArgs({scriptPath}, dir, prepare, output);
}

}  // namespace quorvane::testing
