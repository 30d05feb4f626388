#include "export/picture_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <unistd.h>

#include "engine/state.h"
#include "engine/text_forms.h"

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
std::string viewSuffix(const ProgramState& state) {
    const std::pair<const char*, std::string> parts[] = {
        {".", piece(state.picture)}, {".", piece(state.width1)}, {".", piece(state.curampl)},
        {".X", piece(state.xcenter)}, {".Y", piece(state.ycenter)}};
    std::string suffix;
    for (const auto& [mark, number] : parts) suffix.append(mark).append(number);
    return suffix.append(".BMP");
}

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

PictureFile::~PictureFile() {
    // Still open only when the program ends during a render: keep what was written, as
    // a stop does, unless the writing had failed.
    if (!isOpen()) return;
    if (!failed_ && !pending_.empty()) failed_ = !file_.write(pending_.data(), pending_.size()).empty();
    if (!file_.close().empty()) failed_ = true;
    if (failed_ && file_.isRegularFile()) ::unlink(path_.c_str());
}

bool PictureFile::BinaryFile_Init(ProgramState& state, PanelTexts& panel) {
    state.width1 = state.scalewidth;
    state.height1 = state.scaleheight;
    state.flname = withoutLeadingBlanks(panel.text(Box::Tdirname)) +
                   withoutLeadingBlanks(panel.text(Box::Tflname));
    state.fileio = panel.fileSwitchCaption();
    if (state.fileio != "Yes" || state.flname.empty()) return false;
    state.flname += viewSuffix(state);
    if (isOpen()) {
        // A render started from the running render's event pump: the running render's
        // file stays the only one, and this picture is drawn unsaved.
        panel.message("Picture file " + quoted(state.flname) + " not saved: another render is "
                      "still writing its file " + quoted(path_) + ".");
        return false;
    }
    return open(state, panel);
}

bool PictureFile::open(ProgramState& state, PanelTexts& panel) {
    const std::string& path = state.flname;
    const int width = wholePixels(state.width1), height = wholePixels(state.height1);
    if (!bitmapFits(width, height)) {
        panel.message("Picture file " + quoted(path) + " not saved: a picture of " +
                      digits(state.width1) + " x " + digits(state.height1) +
                      " pixels does not fit a bitmap file.");
        return false;
    }
    if (std::string reason = file_.open(path); !reason.empty()) {
        panel.message("Picture file " + quoted(path) + " could not be opened: " + reason +
                      ". The picture is drawn but not saved.");
        return false;
    }
    path_ = path;
    width_ = width;
    failed_ = false;
    pending_.clear();
    state.wmod4 = width % 4;
    state.pos = 1 + kBitmapHeaderBytes;
    state.nbuf = 0;
    const auto header = bitmapHeader(width, height);
    pending_.assign(header.begin(), header.end());
    writePending(panel);
    return true;
}

void PictureFile::BinaryFile(ProgramState& state) {
    if (!isOpen() || failed_) return;
    const auto channel = [&](int slot) {
        return static_cast<int32_t>(roundHalfEven(state.rgbval[slot]));
    };
    appendPixel(state, channel(0), channel(1), channel(2), state.lastcol == 1);
}

void PictureFile::appendRow(ProgramState& state, const unsigned* colours, int count,
                            PanelTexts& panel) {
    if (!isOpen() || failed_) return;
    if (count != width_) {
        fail(panel, "a row of " + std::to_string(count) + " pixels does not match the width of " +
                        std::to_string(width_));
        return;
    }
    // The word-by-word pixel writer stores exactly blue, green, red per pixel and the
    // row's fill, so the row is laid out directly; only its last two pixels go through
    // the carry buffer again, which leaves buf, nbuf and pos as the word writer would.
    const int64_t rowStart = state.pos;
    appendBitmapRow(pending_, colours, count);
    const size_t laidOut = pending_.size();
    const int first = std::max(0, count - 2);
    state.nbuf = first % 2;
    for (int x = first; x < count; ++x) {
        const unsigned colour = colours[x];
        appendPixel(state, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF,
                    x == count - 1);
    }
    pending_.resize(laidOut);
    state.pos = rowStart + bitmapRowBytes(count);
    writePending(panel);
}

// Pixels go out in words of two bytes, so every second pixel leaves one byte waiting in
// buf for the next; the row's last pixel flushes it and adds the fill that makes the row
// a multiple of 4 bytes.
void PictureFile::appendPixel(ProgramState& state, int32_t red, int32_t green, int32_t blue,
                              bool last) {
    auto& buf = state.buf;
    buf[state.nbuf] = blue;
    buf[state.nbuf + 1] = green;
    buf[state.nbuf + 2] = red;
    writeWord(state, buf[0], buf[1]);
    state.nbuf += 1;
    buf[0] = buf[2];
    buf[1] = buf[3];
    if (state.nbuf == 2) {
        writeWord(state, buf[0], buf[1]);
        state.nbuf = 0;
    } else if (last && state.wmod4 % 2 == 1) {
        writeWord(state, buf[0], 0);
        state.nbuf = 0;
    }
    if (last && state.wmod4 >= 2) writeWord(state, 0, 0);
}

// The word first + 256 x second as a 16-bit little-endian value at pos.
void PictureFile::writeWord(ProgramState& state, int32_t first, int32_t second) {
    const uint32_t word = static_cast<uint32_t>(first + 256 * second);
    pending_.push_back(static_cast<uint8_t>(word));
    pending_.push_back(static_cast<uint8_t>(word >> 8));
    state.pos += 2;
}

void PictureFile::writePending(PanelTexts& panel) {
    if (failed_ || pending_.empty()) return;
    const std::string reason = file_.write(pending_.data(), pending_.size());
    pending_.clear();
    if (!reason.empty()) fail(panel, reason);
}

void PictureFile::fail(PanelTexts& panel, const std::string& reason) {
    if (failed_) return;  // one message per file
    failed_ = true;
    pending_.clear();
    panel.message("Picture file " + quoted(path_) + " could not be written: " + reason +
                  (file_.isRegularFile()
                       ? ". The rest of the picture is not saved, and the incomplete file is "
                         "removed when the render ends."
                       : ". The rest of the picture is not saved."));
}

void PictureFile::close(ProgramState&, PanelTexts& panel) {
    if (!isOpen()) return;
    writePending(panel);
    if (std::string reason = file_.close(); !reason.empty()) fail(panel, reason);
    // Only a plain file is removed: a device or a FIFO at that path is not ours.
    if (failed_ && file_.isRegularFile() && ::unlink(path_.c_str()) != 0 && errno != ENOENT)
        panel.message("Incomplete picture file " + quoted(path_) + " could not be removed: " +
                      std::strerror(errno) + ".");
    path_.clear();
    width_ = 0;
    failed_ = false;
}

}  // namespace quorvane
