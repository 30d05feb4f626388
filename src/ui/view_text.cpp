// The view as one line of text, to copy and to paste: `quorvane view X Y A double|deep`,
// the centre and the amplification as the boxes hold them, every digit kept.
#include <cmath>
#include <sstream>
#include <vector>

#include "engine/text_forms.h"
#include "ui/program.h"

namespace quorvane {
namespace {

constexpr const char* kViewForm = "quorvane view X Y A double|deep";

// The number a render reads from a box, as written there: all of its digits.
std::string numberIn(const std::string& text) {
    const std::string_view number = numberPrefix(text);
    return number.empty() ? std::string(1, '0') : std::string(number);
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool isFiniteNumber(const std::string& word) {
    const std::optional<double> value = wholeNumber(word);
    return value && std::isfinite(*value);
}

// What the refusal quotes of a pasted text: its start, on one line.
std::string quoted(const std::string& text) {
    constexpr size_t kMost = 60;
    std::string shown = text.substr(0, kMost);
    for (char& c : shown)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return "\"" + shown + (text.size() > kMost ? "…" : "") + "\"";
}

}  // namespace

std::string Program::viewText() const {
    return std::string("quorvane view ") + numberIn(boxText(Box::Txcenter)) + ' ' +
           numberIn(boxText(Box::Tycenter)) + ' ' + numberIn(boxText(Box::TAmpl)) + ' ' +
           (deepPrecision_ ? "deep" : "double");
}

bool Program::pasteView(const std::string& text) {
    if (ending_) return false;
    const std::vector<std::string> w = wordsOf(text);
    const bool isView = w.size() == 6 && w[0] == "quorvane" && w[1] == "view" && isFiniteNumber(w[2]) &&
                        isFiniteNumber(w[3]) && isFiniteNumber(w[4]) && (w[5] == "double" || w[5] == "deep");
    if (!isView) {
        message("Paste view refused: the clipboard holds " + quoted(text) + ", not a view line of the form \"" +
                kViewForm + "\" (X, Y and A numbers).");
        return false;
    }
    typeText(Box::Txcenter, w[2]);
    typeText(Box::Tycenter, w[3]);
    typeText(Box::TAmpl, w[4]);
    if ((w[5] == "deep") != deepPrecision_) LDeep_Click();
    return true;
}

}  // namespace quorvane
