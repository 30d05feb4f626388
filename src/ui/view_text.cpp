// The view as one line of text, to copy and to paste: `quorvane view X Y A double|deep`,
// the centre and the amplification as the boxes hold them, every digit kept.
#include <string>

#include "engine/text_forms.h"
#include "engine/view_line.h"
#include "ui/program.h"

namespace quorvane {
namespace {

// The number a render reads from a box, as written there: all of its digits.
std::string numberIn(const std::string& text) {
    const std::string_view number = numberPrefix(text);
    return number.empty() ? std::string(1, '0') : std::string(number);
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
    return viewLineText({numberIn(boxText(Box::Txcenter)), numberIn(boxText(Box::Tycenter)),
                         numberIn(boxText(Box::TAmpl)), deepPrecision_});
}

bool Program::pasteView(const std::string& text) {
    if (ending_) return false;
    const std::optional<ViewLine> view = readViewLine(text);
    if (!view) {
        message("Paste view refused: the clipboard holds " + quoted(text) + ", not a view line of the form \"" +
                kViewLineForm + "\" (X, Y and A numbers).");
        return false;
    }
    typeText(Box::Txcenter, view->xcenter);
    typeText(Box::Tycenter, view->ycenter);
    typeText(Box::TAmpl, view->amplification);
    if (view->deep != deepPrecision_) LDeep_Click();
    return true;
}

}  // namespace quorvane
