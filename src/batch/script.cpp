#include "batch/script.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "ui/program.h"

namespace quorvane::batch {
namespace {

struct LineError {
    std::string reason;
};

// Splits off the first word (up to the next single space); the rest follows that space.
std::pair<std::string, std::string> firstWord(const std::string& text) {
    const size_t space = text.find(' ');
    if (space == std::string::npos) return {text, ""};
    return {text.substr(0, space), text.substr(space + 1)};
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

std::optional<Box> boxNamed(const std::string& name) {
    for (int i = 0; i < kBoxCount; ++i)
        if (name == Program::boxName(static_cast<Box>(i))) return static_cast<Box>(i);
    return std::nullopt;
}

std::optional<Caption> buttonNamed(const std::string& name) {
    for (Caption c : {Caption::Command_Start, Caption::Command_End, Caption::LFIO})
        if (name == Program::captionName(c)) return c;
    return std::nullopt;
}

// A coordinate as a window system reports it: a finite single precision number.
float coordinate(const std::string& word) {
    double value = 0;
    const char* end = word.data() + word.size();
    const char* begin = word.data() + (!word.empty() && word[0] == '+' ? 1 : 0);
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (word.empty() || error != std::errc() || stop != end || !std::isfinite(value) ||
        !std::isfinite(static_cast<float>(value)))
        throw LineError{"'" + word + "' is not a coordinate (a finite number)"};
    return static_cast<float>(value);
}

long long rowCount(const std::string& word) {
    long long value = -1;
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || stop != word.data() + word.size() || value < 0)
        throw LineError{"'" + word + "' is not a number of rows (a whole number from 0)"};
    return value;
}

void expectWords(const std::vector<std::string>& w, size_t count, const char* form) {
    if (w.size() != count) throw LineError{std::string("expected '") + form + "'"};
}

Action parseAction(const std::string& text, bool nested) {
    Action action;
    const auto [verb, rest] = firstWord(text);
    const std::vector<std::string> w = words(text);
    if (verb == "type") {
        const auto [name, typed] = firstWord(rest);
        const auto box = boxNamed(name);
        if (!box) throw LineError{"'" + name + "' is not the name of a text box"};
        action.kind = ActionKind::Type;
        action.box = *box;
        action.text = typed;
    } else if (verb == "press" || verb == "dblclick") {
        expectWords(w, 3, verb == "press" ? "press X Y" : "dblclick X Y");
        action.kind = verb == "press" ? ActionKind::Press : ActionKind::DblClick;
        action.x = coordinate(w[1]);
        action.y = coordinate(w[2]);
    } else if (verb == "click") {
        expectWords(w, 2, "click NAME");
        const auto button = buttonNamed(w[1]);
        if (!button) throw LineError{"'" + w[1] + "' is not a button or the file switch"};
        action.kind = ActionKind::Click;
        action.button = *button;
    } else if (verb == "show") {
        expectWords(w, 1, "show");
        action.kind = ActionKind::Show;
    } else if (verb == "snapshot") {
        if (rest.empty()) throw LineError{"expected 'snapshot FILE'"};
        action.kind = ActionKind::Snapshot;
        action.text = rest;
    } else if (verb == "during") {
        if (nested) throw LineError{"a 'during' action cannot hold another 'during'"};
        const auto [count, inner] = firstWord(rest);
        const long long rows = rowCount(count);
        if (inner.empty()) throw LineError{"expected 'during K ACTION'"};
        action = parseAction(inner, true);
        action.delayRows = rows;
    } else {
        throw LineError{"'" + verb + "' is not an action"};
    }
    return action;
}

bool isBlankOrComment(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos || line[first] == '#';
}

}  // namespace

ParseResult parseScript(const std::string& script) {
    ParseResult result;
    size_t start = 0;
    for (int number = 1; start < script.size(); ++number) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (isBlankOrComment(line)) continue;
        try {
            Action action = parseAction(line, false);
            action.line = number;
            action.source = line;
            result.actions.push_back(std::move(action));
        } catch (const LineError& error) {
            result.actions.clear();
            result.error = "line " + std::to_string(number) + ": " + line + ": " + error.reason;
            return result;
        }
    }
    return result;
}

}  // namespace quorvane::batch
