#pragma once
// A view as one line of text, `quorvane view X Y A double|deep`: the centre and the
// amplification with every digit, and the precision. It is what Copy view puts on the
// clipboard and Paste view takes, and what a picture whose name could not hold its centre
// keeps beside it, in a file of the same stem ending in ".view".

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr const char* kViewLineForm = "quorvane view X Y A double|deep";

struct ViewLine {
    std::string xcenter, ycenter, amplification;  // each a number, every digit kept
    bool deep = false;
};

// The line, without an end of line.
std::string viewLineText(const ViewLine& view);

// The view a text holds: six words (blanks of any kind between them, an end of line after
// them), "quorvane", "view", three finite numbers and "double" or "deep" (a deep view's
// amplification may be beyond the doubles' range, as 1e+600); nothing otherwise.
std::optional<ViewLine> readViewLine(std::string_view text);

// The file that holds the view of the picture at `picturePath` when its name could not:
// the same path with ".view" in place of ".BMP"; empty for a path that does not end in
// ".BMP" (of any case).
std::string viewFileBeside(const std::string& picturePath);

}  // namespace quorvane
