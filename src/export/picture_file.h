#pragma once
// The picture file of a render: a 24-bit bitmap named from its view, headed when the
// render starts and fed one finished row at a time, bottom row first.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/host.h"
#include "export/bitmap.h"

namespace quorvane {

class PictureFile : public PictureSink {
public:
    PictureFile() = default;
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    ~PictureFile() override;

    // Takes the picture size, composes the path and, when saving is on, opens the file
    // and writes its header. Returns whether this render writes the file.
    bool BinaryFile_Init(ProgramState& state, PanelTexts& panel) override;
    // Appends one row of exactly width1 colours (0x00BBGGRR) and writes its bytes.
    void appendRow(ProgramState& state, const unsigned* colours, int count,
                   PanelTexts& panel) override;
    void close(ProgramState& state, PanelTexts& panel) override;

    // Appends one pixel from rgbval, the last of its row when lastcol is 1. Its bytes
    // reach the file at the end of the next appendRow, or at close.
    void BinaryFile(ProgramState& state);

    bool isOpen() const { return file_.isOpen(); }

private:
    bool open(ProgramState& state, PanelTexts& panel);
    void appendPixel(ProgramState& state, int32_t red, int32_t green, int32_t blue, bool last);
    void writeWord(ProgramState& state, int32_t first, int32_t second);
    void writePending(PanelTexts& panel);
    void fail(PanelTexts& panel, const std::string& reason);

    OutputFile file_;
    // The open file's path and row width, kept here because a render nested in this one
    // rewrites flname and width1.
    std::string path_;
    int width_ = 0;
    std::vector<uint8_t> pending_;  // bytes computed but not yet handed to the file
    bool failed_ = false;           // a write failed: nothing more goes out, the file goes
};

}  // namespace quorvane
