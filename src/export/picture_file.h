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
    // The same, laid out beforehand (layOutBitmapRow) on the threads that count the rows.
    // These rows go to the system some 64 KiB at a time (and the rest at the close): a
    // write of a row at a time cost three times as much (14 ms against 3.5 ms for the 12 MB
    // of a 2000 × 2000 picture), all of it on the drawing thread. A failed write is told at
    // the row whose batch it was, and the stop and close keep every row appended.
    static constexpr size_t kLaidOutBatchBytes = 64 << 10;
    size_t rowBytes(int width) const override;
    void layOutRow(const uint32_t* colours, int count, uint8_t* bytes) const override;
    void appendLaidOutRow(const uint8_t* bytes, int count, MessageSink& messages) override;
    // Closes the file and says where the picture went and whether it is whole.
    void close(MessageSink& messages) override;

    bool isOpen() const { return file_.isOpen(); }

private:
    bool open(const std::string& path, const PictureView& view, MessageSink& messages);
    void write(MessageSink& messages);
    // Whether a row of `count` pixels goes to the file: it is open, has not failed, and the
    // row is of its width (else it fails, saying so).
    bool takesRow(int count, MessageSink& messages);
    void fail(MessageSink& messages, const std::string& reason);
    // The header and the rows appended, as the file holds them once every batch is written.
    uint64_t bytesWritten() const;
    // Ends a plain file that is still being written: cuts it to the bytes written and puts
    // its signature in. Returns the empty text or the system's reason.
    std::string finish();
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
    // A plain file is written over an earlier one in place, so until it is cut at the close
    // its tail may still hold the earlier picture's bytes. Its first two bytes, the bitmap
    // signature, go in only then: a program killed during the render leaves a file no
    // reader takes for a whole picture, rather than a new head on an old tail.
    bool signatureOwed_ = false;
};

}  // namespace quorvane
