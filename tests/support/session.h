#pragma once
// Runs a script through the headless program in-process and keeps what it printed. For the
// tests that link quorvane_batchlib.
#include <gtest/gtest.h>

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

}  // namespace quorvane::testing
