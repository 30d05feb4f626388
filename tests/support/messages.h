#pragma once
// What a program told the user, line by line, and the same without the notes on where
// each saved picture went, for tests that look at refusals and faults alone.
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::testing {

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool isSavedNote(const std::string& line) { return line.rfind("Saved \"", 0) == 0; }

inline std::vector<std::string> withoutSavedNotes(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!isSavedNote(line)) kept.push_back(line);
    return kept;
}

// The text without the notes that a view's pixels all count the same, for tests of other
// messages of views that happen to be of one colour.
inline std::string withoutOneColourNotes(const std::string& text) {
    std::string kept;
    for (const std::string& line : linesOf(text))
        if (line.rfind("Every pixel of this view counts ", 0) != 0) kept += line + "\n";
    return kept;
}

}  // namespace quorvane::testing
