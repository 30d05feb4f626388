#include "export/picture_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>
#include <unistd.h>

#include "engine/text_forms.h"
#include "engine/view_line.h"
#include "export/replacing_file.h"

namespace quorvane {
namespace {

// A number as it appears in the file name: its digits with no leading blank.
template <typename Number>
std::string piece(Number value) { return withoutLeadingBlanks(signedText(value)); }

// The header holds whole pixel counts; -1 stands for a size it cannot hold.
int wholePixels(float size) {
    const double whole = roundHalfEven(size);
    return (whole >= 0 && whole <= 65535) ? static_cast<int>(whole) : -1;
}

// The view the file shows: ".picture.width.amplification.Xx.Yy.BMP".
std::string viewSuffix(const PictureView& view) {
    const std::pair<const char*, std::string> parts[] = {
        {".", piece(view.picture)},
        {".", piece(view.width)},
        {".", view.amplificationDigits.empty() ? piece(view.ampl) : view.amplificationDigits},
        {".X", view.xcenterDigits.empty() ? piece(view.xcenter) : view.xcenterDigits},
        {".Y", view.ycenterDigits.empty() ? piece(view.ycenter) : view.ycenterDigits}};
    std::string suffix;
    for (const auto& [mark, number] : parts) suffix.append(mark).append(number);
    return suffix.append(".BMP");
}

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

// The path as the user can find it from anywhere: relative paths made absolute.
std::string fullPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// What is worth knowing about a target before its file is written: a directory that does
// not end in "/" and an empty file name still write a file, only not where one expects.
// After a directory that ends in "/", an empty file name makes the name start with "."
// (a hidden file); after one that does not, the first message has named the file.
void adviseOn(const PictureTarget& target, const std::string& path, MessageSink& messages) {
    const std::string directory = withoutLeadingBlanks(target.directory);
    const bool endsInSlash = !directory.empty() && directory.back() == '/';
    if (!directory.empty() && !endsInSlash)
        messages.message("Directory " + inQuotes(directory) + " does not end in \"/\": the picture "
                         "file goes next to it, as " + inQuotes(path) + ".");
    if (endsInSlash && withoutLeadingBlanks(target.fileName).empty())
        messages.message("File name is empty: the picture is saved as the hidden file " +
                         inQuotes(path) + ".");
}

// The fewest characters a cut centre keeps of its digits: its sign, "0." and some 17
// significant digits, enough to tell the picture from its neighbours.
constexpr size_t kKeptCentreCharacters = 20;

// The centre's digits less up to `excess` characters from the end of its mantissa (never
// below kKeptCentreCharacters of it), its exponent kept; `excess` less what was cut.
std::string cutDigits(const std::string& digits, size_t& excess) {
    const size_t mantissaEnd = std::min(digits.find_first_of("eE"), digits.size());
    if (mantissaEnd <= kKeptCentreCharacters || excess == 0) return digits;
    const size_t cut = std::min(excess, mantissaEnd - kKeptCentreCharacters);
    excess -= cut;
    std::string kept = digits.substr(0, mantissaEnd - cut);
    if (kept.back() == '.') kept.pop_back();
    return kept + digits.substr(mantissaEnd);
}

// The longest name the folder of `path` takes (255 where it does not say).
size_t nameLimitOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

}  // namespace

PicturePlace picturePlaceOf(const PictureTarget& target, const PictureView& view, size_t reserved) {
    PicturePlace place{pictureFilePath(target, view), {}};
    const size_t slash = place.path.rfind('/');
    const size_t nameLength = place.path.size() - (slash == std::string::npos ? 0 : slash + 1);
    const size_t limit = nameLimitOf(place.path);
    // Only a deep centre's digits grow with the depth; the file beside takes ".view" for
    // ".BMP", one character more, so the cut name leaves room for it.
    if (nameLength + reserved <= limit || view.xcenterDigits.empty() || view.ycenterDigits.empty()) return place;
    place.viewLine = viewLineText({view.xcenterDigits, view.ycenterDigits,
                                   view.amplificationDigits.empty() ? piece(view.ampl) : view.amplificationDigits,
                                   true});
    // Half the excess from each coordinate; what one cannot give, the other.
    const size_t excess = nameLength + reserved + 1 - limit;
    size_t xShare = excess - excess / 2, yShare = excess / 2;
    PictureView cut = view;
    cut.xcenterDigits = cutDigits(view.xcenterDigits, xShare);
    yShare += xShare;
    cut.ycenterDigits = cutDigits(view.ycenterDigits, yShare);
    cut.xcenterDigits = cutDigits(cut.xcenterDigits, yShare);
    place.path = pictureFilePath(target, cut);
    return place;
}

std::string pictureFilePath(const PictureTarget& target, const PictureView& view) {
    const std::string name =
        withoutLeadingBlanks(target.directory) + withoutLeadingBlanks(target.fileName);
    return name.empty() ? name : name + viewSuffix(view);
}

PictureFile::~PictureFile() {
    // Still open only when the program ends during a render: keep what was written, as
    // a stop does, unless the writing had failed.
    if (!isOpen()) return;
    if (!failed_ && !pending_.empty()) failed_ = !file_.write(pending_.data(), pending_.size()).empty();
    if (!failed_) failed_ = !finish().empty();
    if (!file_.close().empty()) failed_ = true;
    if (failed_ && file_.isRegularFile()) ::unlink(removable_.c_str());
}

bool PictureFile::BinaryFile_Init(const PictureTarget& target, const PictureView& view,
                                  MessageSink& messages) {
    const PicturePlace place = picturePlaceOf(target, view);
    const std::string& path = place.path;
    if (!target.saving || path.empty()) return false;
    adviseOn(target, path, messages);
    if (isOpen()) {
        // A render started from the running render's event pump: the running render's
        // file stays the only one, and this picture is drawn unsaved.
        messages.message("Picture file " + inQuotes(path) + " not saved: another render is "
                         "still writing its file " + inQuotes(path_) + ".");
        return false;
    }
    if (!open(path, view, messages)) return false;
    if (!place.viewLine.empty()) writeViewBeside(path, place.viewLine, messages);
    return true;
}

void PictureFile::writeViewBeside(const std::string& path, const std::string& line,
                                  MessageSink& messages) {
    const std::string beside = viewFileBeside(path);
    const std::string text = line + "\n";
    OutputFile file;
    std::string reason = file.open(beside);
    if (reason.empty()) reason = file.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (file.isOpen())
        if (std::string closing = file.close(); reason.empty()) reason = closing;
    if (reason.empty()) {
        messages.message("The picture's name is longer than its folder takes: its centre is cut "
                         "short there, and the whole view is in " + inQuotes(fullPath(beside)) + ".");
        return;
    }
    messages.message("View file " + inQuotes(beside) + " could not be written: " + reason +
                     ". The picture's name holds its centre only to the digits it had room for.");
}

bool PictureFile::open(const std::string& path, const PictureView& view, MessageSink& messages) {
    const int width = wholePixels(view.width), height = wholePixels(view.height);
    if (!bitmapFits(width, height)) {
        messages.message("Picture file " + inQuotes(path) + " not saved: a picture of " +
                         digits(view.width) + " x " + digits(view.height) +
                         " pixels does not fit a bitmap file.");
        return false;
    }
    // An earlier file of the name is written over and cut to the new length at the close.
    if (std::string reason = file_.openOver(path); !reason.empty()) {
        messages.message("Picture file " + inQuotes(path) + " could not be opened: " + reason +
                         ". The picture is drawn but not saved.");
        return false;
    }
    path_ = path;
    removable_ = followLinks(path);
    width_ = width;
    height_ = height;
    rowsWritten_ = 0;
    failed_ = false;
    const auto header = bitmapHeader(width, height);
    pending_.assign(header.begin(), header.end());
    signatureOwed_ = file_.isRegularFile();
    if (signatureOwed_) pending_[0] = pending_[1] = 0;
    write(messages);
    return true;
}

bool PictureFile::reserveRows(int width) {
    const int64_t row = bitmapRowBytes(std::max(0, width));
    const int64_t bytes = std::max<int64_t>(kBitmapHeaderBytes, row) + static_cast<int64_t>(kLaidOutBatchBytes);
    try {
        pending_.reserve(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PictureFile::takesRow(int count, MessageSink& messages) {
    if (!isOpen() || failed_) return false;
    if (count == width_) return true;
    fail(messages, "a row of " + std::to_string(count) + " pixels does not match the width of " +
                       std::to_string(width_));
    return false;
}

void PictureFile::appendRow(const uint32_t* colours, int count, MessageSink& messages) {
    if (!takesRow(count, messages)) return;
    appendBitmapRow(pending_, colours, count);
    ++rowsWritten_;
    write(messages);
}

size_t PictureFile::rowBytes(int width) const {
    return static_cast<size_t>(bitmapRowBytes(std::max(0, width)));
}

void PictureFile::layOutRow(const uint32_t* colours, int count, uint8_t* bytes) const {
    layOutBitmapRow(colours, count, bytes);
}

void PictureFile::appendLaidOutRow(const uint8_t* bytes, int count, MessageSink& messages) {
    if (!takesRow(count, messages)) return;
    pending_.insert(pending_.end(), bytes, bytes + rowBytes(count));
    ++rowsWritten_;
    if (pending_.size() >= kLaidOutBatchBytes) write(messages);
}

void PictureFile::write(MessageSink& messages) {
    if (failed_ || pending_.empty()) return;
    const std::string reason = file_.write(pending_.data(), pending_.size());
    pending_.clear();
    if (!reason.empty()) fail(messages, reason);
}

void PictureFile::fail(MessageSink& messages, const std::string& reason) {
    if (failed_) return;  // one message per file
    failed_ = true;
    pending_.clear();
    messages.message("Picture file " + inQuotes(path_) + " could not be written: " + reason +
                     (file_.isRegularFile()
                          ? ". The rest of the picture is not saved, and the incomplete file "
                            "is removed when the render ends."
                          : ". The rest of the picture is not saved."));
}

uint64_t PictureFile::bytesWritten() const {
    return kBitmapHeaderBytes + static_cast<uint64_t>(rowsWritten_) * rowBytes(width_);
}

std::string PictureFile::finish() {
    if (!signatureOwed_) return {};
    signatureOwed_ = false;
    if (std::string reason = file_.cutTo(bytesWritten()); !reason.empty()) return reason;
    const auto header = bitmapHeader(width_, height_);
    return file_.writeAt(0, header.data(), 2);
}

void PictureFile::close(MessageSink& messages) {
    if (!isOpen()) return;
    write(messages);
    if (!failed_)
        if (std::string reason = finish(); !reason.empty()) fail(messages, reason);
    if (std::string reason = file_.close(); !reason.empty()) fail(messages, reason);
    if (!failed_) {
        messages.message("Saved " + inQuotes(fullPath(path_)) +
                         (rowsWritten_ == height_
                              ? ": the whole picture, " + std::to_string(width_) + " x " +
                                    std::to_string(height_) + " pixels."
                              : ": stopped after " + std::to_string(rowsWritten_) + " of " +
                                    std::to_string(height_) + " rows."));
    } else if (file_.isRegularFile() && ::unlink(removable_.c_str()) != 0 && errno != ENOENT) {
        // Only a plain file is removed (a device or a FIFO at that path is not ours), and
        // never a link to it: the link stays, the incomplete file it leads to goes.
        messages.message("Incomplete picture file " + inQuotes(path_) + " could not be removed: " +
                         std::strerror(errno) + ".");
    }
    path_.clear();
    removable_.clear();
    width_ = height_ = rowsWritten_ = 0;
    failed_ = false;
    signatureOwed_ = false;
}

}  // namespace quorvane
