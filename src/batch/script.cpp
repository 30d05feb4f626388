#include "batch/script.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/text_forms.h"
#include "ui/program.h"

namespace quorvane::batch {
namespace {

struct LineError {
    std::string reason;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view skipBlanks(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    return text.substr(start);
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

size_t wordEnd(std::string_view text) {
    size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) ++end;
    return end;
}

// The first word, up to the first blank, and the rest of the text from that blank on.
std::pair<std::string, std::string_view> firstWord(std::string_view text) {
    const size_t end = wordEnd(text);
    return {std::string(text.substr(0, end)), text.substr(end)};
}

// The words of a text: the runs of characters between blanks, one or more blanks apart.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    for (text = skipBlanks(text); !text.empty(); text = skipBlanks(text)) {
        auto [word, rest] = firstWord(text);
        out.push_back(std::move(word));
        text = rest;
    }
    return out;
}

std::optional<Box> boxNamed(const std::string& name) {
    for (int i = 0; i < kBoxCount; ++i)
        if (name == Program::boxName(static_cast<Box>(i))) return static_cast<Box>(i);
    return std::nullopt;
}

std::optional<Caption> buttonNamed(const std::string& name) {
    for (Caption c : {Caption::Command_Start, Caption::Command_End, Caption::LFIO, Caption::LDeep})
        if (name == Program::captionName(c)) return c;
    return std::nullopt;
}

// A coordinate as a window system reports it: a single precision number, given as one
// number in the form of the number reading. One too large for single precision is refused;
// one too small for it becomes the nearest value it holds.
float coordinate(const std::string& word) {
    const std::optional<double> value = wholeNumber(word);
    const float single = value ? static_cast<float>(*value) : 0;
    if (!value || !std::isfinite(single))
        throw LineError{"'" + word + "' is not a coordinate (a finite number)"};
    return single;
}

// A number of rows: a whole number from 0 of any size, in decimal digits alone (no sign,
// so neither "-0" nor "+0"). One too large to count in 64 bits can never come due and
// waits at the largest count.
long long rowCount(const std::string& word) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        throw LineError{"'" + word + "' is not a number of rows (a whole number from 0, in "
                        "digits alone)"};
    long long value = 0;
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<long long>::max();
    return value;
}

// Notches of the wheel: a whole number of them, with or without a sign, not 0; forward
// when positive.
int notchCount(const std::string& word) {
    const size_t digitsFrom = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    const std::string_view digits = std::string_view(word).substr(digitsFrom);
    int magnitude = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() ||
        digits.find_first_not_of("0123456789") != std::string_view::npos || magnitude == 0)
        throw LineError{"'" + word + "' is not a number of notches (a whole number, not 0)"};
    return word[0] == '-' ? -magnitude : magnitude;
}

void expectWords(const std::vector<std::string>& w, size_t count, const char* form) {
    if (w.size() != count) throw LineError{std::string("expected '") + form + "'"};
}

// One action from `text`, which starts with its first word. Words are one or more blanks
// apart and blanks at the end are ignored, except in `type`: its text is everything after
// the one blank that follows the box's name, kept exactly.
Action parseAction(std::string_view text, bool nested) {
    Action action;
    const auto [verb, afterVerb] = firstWord(text);
    const std::string_view rest = skipBlanks(afterVerb);
    const std::vector<std::string> w = words(text);
    if (verb == "type") {
        const auto [name, afterName] = firstWord(rest);
        const auto box = boxNamed(name);
        if (!box) throw LineError{"'" + name + "' is not the name of a text box"};
        // The name ends at a blank; only a space starts the text.
        if (!afterName.empty() && afterName[0] != ' ')
            throw LineError{"the text of 'type " + name + "' starts after one space, not a tab"};
        action.kind = ActionKind::Type;
        action.box = *box;
        action.text = std::string(afterName.empty() ? afterName : afterName.substr(1));
    } else if (verb == "press" || verb == "dblclick") {
        expectWords(w, 3, verb == "press" ? "press X Y" : "dblclick X Y");
        action.kind = verb == "press" ? ActionKind::Press : ActionKind::DblClick;
        action.x = coordinate(w[1]);
        action.y = coordinate(w[2]);
    } else if (verb == "click") {
        expectWords(w, 2, "click NAME");
        const auto button = buttonNamed(w[1]);
        if (!button) throw LineError{"'" + w[1] + "' is not a button or a switch (LFIO, LDeep)"};
        action.kind = ActionKind::Click;
        action.button = *button;
    } else if (verb == "wheel") {
        expectWords(w, 4, "wheel X Y N");
        action.kind = ActionKind::Wheel;
        action.x = coordinate(w[1]);
        action.y = coordinate(w[2]);
        action.notches = notchCount(w[3]);
    } else if (verb == "drag") {
        expectWords(w, 5, "drag X1 Y1 X2 Y2");
        action.kind = ActionKind::Drag;
        action.x = coordinate(w[1]);
        action.y = coordinate(w[2]);
        action.x2 = coordinate(w[3]);
        action.y2 = coordinate(w[4]);
    } else if (verb == "back" || verb == "forward") {
        expectWords(w, 1, verb == "back" ? "back" : "forward");
        action.kind = verb == "back" ? ActionKind::Back : ActionKind::Forward;
    } else if (verb == "show") {
        expectWords(w, 1, "show");
        action.kind = ActionKind::Show;
    } else if (verb == "snapshot") {
        const std::string_view file = withoutTrailingBlanks(rest);
        if (file.empty()) throw LineError{"expected 'snapshot FILE'"};
        action.kind = ActionKind::Snapshot;
        action.text = std::string(file);
    } else if (verb == "during") {
        if (nested) throw LineError{"a 'during' action cannot hold another 'during'"};
        const auto [count, afterCount] = firstWord(rest);
        const long long rows = rowCount(count);
        const std::string_view inner = skipBlanks(afterCount);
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
