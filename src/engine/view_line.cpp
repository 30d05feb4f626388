/*
 * Writes a view as one line, reads such a line back, and derives the path of the file kept beside
 * a picture. The three numbers stay text in both directions: reading only checks them through
 * wholeNumber, so digits beyond a double's precision survive.
 */
#include "engine/view_line.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "engine/text_forms.h"

namespace quorvane {
namespace {

bool isFiniteNumber(const std::string& word) {
    const std::optional<double> value = wholeNumber(word);
    return value && std::isfinite(*value);
}

}  // namespace

std::string viewLineText(const ViewLine& view) {
    return "quorvane view " + view.xcenter + ' ' + view.ycenter + ' ' + view.amplification + ' ' +
           (view.deep ? "deep" : "double");
}

std::optional<ViewLine> readViewLine(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    // The size test must come first, as it guards the indexing after it; a seventh word refuses
    // the text.
    if (!(w.size() == 6 && w[0] == "quorvane" && w[1] == "view" && isFiniteNumber(w[2]) &&
          isFiniteNumber(w[3]) && (w[5] == "double" || w[5] == "deep")))
        return std::nullopt;
    // A deep view's amplification may be beyond the doubles' range (1e+600); a double
    // view's may not.
    if (!(isFiniteNumber(w[4]) || (w[5] == "deep" && wholeNumber(w[4]))))
        return std::nullopt;
    return ViewLine{w[2], w[3], w[4], w[5] == "deep"};
}

// "A.bmp" gives "A.view". The length test keeps the unsigned subtraction from wrapping on shorter
// paths.
std::string viewFileBeside(const std::string& picturePath) {
    constexpr std::string_view kPictureEnd = ".BMP";
    if (picturePath.size() < kPictureEnd.size()) return {};
    const std::string_view end = std::string_view(picturePath).substr(picturePath.size() - kPictureEnd.size());
    // Folds ASCII letters only, so the match does not depend on the locale.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < end.size(); ++i)
        if (upper(end[i]) != kPictureEnd[i]) return {};
    return picturePath.substr(0, picturePath.size() - kPictureEnd.size()) + ".view";
}

}  // namespace quorvane
