#pragma once
// Runs a script through the headless program in-process and keeps what it printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "batch/runner.h"
#include "batch/script.h"

namespace quorvane::testing {

struct Session {
    std::ostringstream out, err;
    batch::Runner runner{out, err};

    int run(const std::string& script) {
        const batch::ParseResult parsed = batch::parseScript(script);
        EXPECT_EQ(parsed.error, "");
        return runner.run(parsed.actions);
    }
    const Program& program() const { return runner.program(); }
    const ProgramState& state() const { return program().state(); }
    const ViewEntry& entry(int k) const { return state().ViewTable[k]; }
    std::string text(Box box) const { return program().boxText(box); }
};

// A fresh, empty directory under the system's temporary folder, removed at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("quorvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string dir() const { return path.string() + "/"; }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

}  // namespace quorvane::testing
