#pragma once
// The script of quorvane-batch: one action a line, checked whole before anything runs.

#include <optional>
#include <string>
#include <vector>

#include "ui/platform.h"

namespace quorvane::batch {

enum class ActionKind { Type, Press, DblClick, Click, Show, Snapshot, Wheel, Drag, Back, Forward };

struct Action {
    ActionKind kind = ActionKind::Show;
    Box box = Box::Tpicture;           // type
    Caption button = Caption::Command_Start;  // click
    std::string text;                  // type: the new text; snapshot: the file
    float x = 0, y = 0;                // press, dblclick, wheel; drag: where it begins
    float x2 = 0, y2 = 0;              // drag: where it is released
    int notches = 0;                   // wheel
    std::optional<long long> delayRows;  // set for a `during K` line
    int line = 0;                      // 1-based line number in the script
    std::string source;                // the line as written
};

struct ParseResult {
    std::vector<Action> actions;
    std::string error;  // empty when the whole script is good
};

ParseResult parseScript(const std::string& script);

}  // namespace quorvane::batch
