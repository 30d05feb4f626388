// The child-process runner: standard output and error go to files in the working directory
// while the program runs, and are read back and removed afterwards.
#include "support/batch_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/files.h"

namespace quorvane::testing {

namespace fs = std::filesystem;

const char* batchProgramPath() { return QUORVANE_BATCH_PATH; }

Outcome runChild(const std::string& program, const std::vector<std::string>& arguments, const fs::path& dir,
                 const std::function<int()>& prepare, const char* output,
                 const std::function<void(pid_t child)>& whileRunning) {
    const fs::path logs = dir / ".run";
    fs::create_directories(logs);
    const std::string outPath = output ? output : (logs / "out.txt").string(), errPath = (logs / "err.txt").string();
    // argv points into `program` and `arguments`, so both must outlive the execv. It is filled
    // before the fork, which leaves the child no allocation to do for it.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Opened before the chdir, so relative log and output paths still resolve from the
        // parent's directory.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which exit
        // would run and flush a second time.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(kChildSetupFailed);
        if (prepare)
            if (const int status = prepare(); status != 0) _exit(status);
        // execv comes after this, so a relative `program` path is resolved from `dir`.
        if (chdir(dir.c_str()) != 0) _exit(kCannotRun);
        // A pending alarm survives execv, so it ends the program itself; the time `prepare` took
        // is not counted.
        alarm(60);
        execv(program.c_str(), argv.data());
        _exit(kCannotRun);
    }
    if (child > 0 && whileRunning) whileRunning(child);
    Outcome outcome;
    int status = 0;
    // A program killed by signal 9 gives 137. When fork or waitpid fails, the status stays -1.
    if (child > 0 && waitpid(child, &status, 0) == child)
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(logs / "out.txt");
    outcome.err = readFile(logs / "err.txt");
    fs::remove_all(logs);
    return outcome;
}

Outcome runBatchChild(const std::string& scriptPath, const fs::path& dir, const std::function<int()>& prepare,
                      const char* output) {
    return runChild(batchProgramPath(), {scriptPath}, dir, prepare, output);
}

Outcome runBatchScript(const std::string& script, const fs::path& dir,
                       const std::function<int()>& prepare, const char* output) {
    const fs::path scriptPath = dir / ".script.txt";
    // The temporary stream closes at the end of this statement, so the script is flushed before
    // the child opens it.
    std::ofstream(scriptPath, std::ios::binary) << script;
    Outcome outcome = runBatchChild(scriptPath.string(), dir, prepare, output);
    fs::remove(scriptPath);
    return outcome;
}

}  // namespace quorvane::testing
