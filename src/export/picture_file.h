#pragma once
// The picture file of a render: a 24-bit bitmap named from its view, headed when the
// render starts and fed one finished row at a time, bottom row first. It is told where to
// write and whether to, as values; it never sees the control panel.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render_io.h"
#include "export/bitmap.h"

namespace quorvane {

// The path a render with this target and view writes: directory + file name (each
// without its leading blanks) + ".picture.width.amplification.Xx.Yy.BMP"; the empty text
// when the directory and the file name are both empty, which writes no file.
std::string pictureFilePath(const PictureTarget& target, const PictureView& view);

// Where the picture goes: that path, or where its name would be longer than its folder
// takes (a deep centre at great depth), the name with the centre's digits cut short to fit,
// and then the whole view as a view line (engine/view_line.h) for the file beside it.
// `reserved` characters more are kept free below the folder's limit, for a name that is
// made from this one by adding to it (a movie's keyframe folder).
struct PicturePlace {
    std::string path;
    std::string viewLine;  // empty while the name holds the whole view
};
PicturePlace picturePlaceOf(const PictureTarget& target, const PictureView& view, size_t reserved = 0);

class PictureFile : public PictureSink {
public:
    PictureFile() = default;
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    ~PictureFile() override;

    // When saving is on, opens the file named from the target and the view and writes
    // its header. Returns whether this render writes the file.
    bool BinaryFile_Init(const PictureTarget& target, const PictureView& view,
                         MessageSink& messages) override;
    // Takes the room of one stored row of `width` pixels (or of the header) up front, so
    // that laying out a row never asks for memory during the render.
    bool reserveRows(int width) override;
    // Appends one row of exactly the picture's width of colours (0x00BBGGRR).
    void appendRow(const uint32_t* colours, int count, MessageSink& messages) override;
    // Closes the file and says where the picture went and whether it is whole.
    void close(MessageSink& messages) override;

    bool isOpen() const { return file_.isOpen(); }

private:
    bool open(const std::string& path, const PictureView& view, MessageSink& messages);
    void write(MessageSink& messages);
    void fail(MessageSink& messages, const std::string& reason);
    // The view file beside the picture at `path`, holding `line`.
    void writeViewBeside(const std::string& path, const std::string& line, MessageSink& messages);

    OutputFile file_;
    // The open file's path and size, kept here because a render nested in this one names
    // and sizes a picture of its own.
    std::string path_;
    std::string removable_;  // the file path_ names (a link followed): what a failure removes
    int width_ = 0, height_ = 0;
    int rowsWritten_ = 0;
    std::vector<uint8_t> pending_;  // bytes laid out but not yet handed to the file
    bool failed_ = false;           // a write failed: nothing more goes out, the file goes
};

}  // namespace quorvane
