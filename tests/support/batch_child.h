#pragma once
// Runs the real quorvane-batch in a child process, the way a user's shell would, and
// keeps what it printed; and, for the tests that run a program of their own the same way,
// any program.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvane::testing {

struct Outcome {
    int status = -1;  // exit status, or 128 + the signal that ended the program
    std::string out, err;
};

// Exit statuses of a child that never reached the program.
inline constexpr int kChildSetupFailed = 125, kCannotRun = 126;

// The program the tests run: the quorvane-batch of this build.
const char* batchProgramPath();

// Runs `program` with `arguments` in a child process with `dir` as its working directory.
// `prepare` runs in the child first (limits, another user) and returns 0, or the status to
// give up with; standard output goes to `output` when one is named. A program that hangs
// is ended by an alarm after a minute and shows as status 128 + SIGALRM. `whileRunning`
// runs in this process once the child has started, before it is waited for (to signal it);
// the child's standard error is `dir`/.run/err.txt meanwhile.
Outcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& dir, const std::function<int()>& prepare = {},
                 const char* output = nullptr,
                 const std::function<void(pid_t child)>& whileRunning = {});

// Runs quorvane-batch on the script file `scriptPath`, as runChild does.
Outcome runBatchChild(const std::string& scriptPath, const std::filesystem::path& dir,
                      const std::function<int()>& prepare = {}, const char* output = nullptr);

// Runs quorvane-batch on the script text `script`, kept for the run in a file in `dir`.
Outcome runBatchScript(const std::string& script, const std::filesystem::path& dir,
                       const std::function<int()>& prepare = {}, const char* output = nullptr);

}  // namespace quorvane::testing
