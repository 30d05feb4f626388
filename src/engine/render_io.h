#pragma once
// What a render takes and what it gives back. The windows' logic reads the user's request
// into one plain value before the render starts; the render reports outward only: the
// values it shows, its row progress, its messages and the rows of its picture file. The
// engine knows no window, no toolkit and no control of the panel.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/amplification.h"

namespace quorvane {

// Where a render's picture goes, as the user set it.
struct PictureTarget {
    std::string directory;  // the Directory text
    std::string fileName;   // the File name text
    bool saving = false;    // the file switch reads "Yes"
};

// Everything a render is asked for, read once when it starts. The picture number and the
// display size are taken into the program state by the handler and the sizing step that
// start the render, as before every render.
struct RenderRequest {
    double xp1 = 0, yp1 = 0, xp2 = 1, yp2 = 1;  // the selection
    // Beyond the doubles' range only in deep precision.
    Amplification amplification;
    double xcenter = 0, ycenter = 0;
    PictureTarget file;
    // The precision switch reads "Deep": the view is computed and drawn in deep precision,
    // its centre read from the centre texts with all their digits. The texts are those of
    // the boxes in either precision.
    bool deep = false;
    std::string xcenterText, ycenterText;
};

// The values a render shows while it runs.
enum class Readout { Picture, Xp1, Yp1, Xp2, Yp2, Amplification, Xcenter, Ycenter, CountMax, Row, Time };

// A line for the user: something was refused, could not be saved, or is worth knowing.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void message(const std::string& text) = 0;
};

// What the End button does: end the program (its caption "End"), or stop the render
// running (its caption "Stop").
enum class EndButton { End, Stop };

// The render's way out to whoever shows it.
class RenderReport : public MessageSink {
public:
    // Shows a value. Showing the picture number runs what a change of it runs, before this
    // returns, exactly as typing it does.
    virtual void show(Readout readout, const std::string& text) = 0;
    // What the End button does from now on: the render sets End as it ends.
    virtual void setEndButton(EndButton button) = 0;
    // A row is about to be drawn: the pending window events may run now.
    virtual void rowStarting() = 0;
    // A row has been drawn.
    virtual void rowDrawn() {}
    // A deep render has counted one more row before drawing any: the pending window
    // events may run (a Stop is seen), but nothing queued for a row's start.
    virtual void rowCounted() {}
};

// Seconds since midnight, single precision.
class Clock {
public:
    virtual ~Clock() = default;
    virtual float secondsSinceMidnight() = 0;
};

// The view a picture file is named after and sized for.
struct PictureView {
    double picture = 0;
    float width = 0, height = 0;  // the display's scale
    double ampl = 0;
    double xcenter = 0, ycenter = 0;
    // The centre's digits in the name, when they are not xcenter's and ycenter's: a deep
    // render's centre with all the digits its texts show.
    std::string xcenterDigits, ycenterDigits;
    // The amplification's digits in the name, when they are not ampl's plain text form: a
    // deep render's, which read back to exactly it.
    std::string amplificationDigits;
};

// The picture file of a render: opened and headed at the start, fed one row of drawn
// colours at a time, closed at the end.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    // Composes the path and, when saving is on, opens the file and writes its header.
    // Returns whether this render writes a file.
    virtual bool BinaryFile_Init(const PictureTarget& target, const PictureView& view,
                                 MessageSink& messages) = 0;
    // Takes the memory for rows of `width` pixels, before the render changes anything;
    // false when it cannot be had.
    virtual bool reserveRows(int /*width*/) { return true; }
    // Appends one finished row: `count` pixels in 0x00BBGGRR, left to right.
    virtual void appendRow(const uint32_t* colours, int count, MessageSink& messages) = 0;
    // A sink may have its rows laid out as they are stored ahead, on the threads that count
    // them: rowBytes gives the stored bytes of a row of `width` pixels (0: it lays out its
    // rows itself, in appendRow); layOutRow, safe to call from any thread for rows of its
    // own, lays one out; appendLaidOutRow appends one so laid out, as appendRow would.
    virtual size_t rowBytes(int /*width*/) const { return 0; }
    virtual void layOutRow(const uint32_t* /*colours*/, int /*count*/, uint8_t* /*bytes*/) const {}
    virtual void appendLaidOutRow(const uint8_t* /*bytes*/, int /*count*/, MessageSink& /*messages*/) {}
    virtual void close(MessageSink& messages) = 0;
};

}  // namespace quorvane
